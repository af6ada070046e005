// The program's ZIP writer: a folder tree on disk into a new archive.
#pragma once

#include <functional>
#include <string>

namespace sys {

// Compresses every file and folder beneath `folder` (a trailing backslash is allowed) into
// a new archive at `archivePath`, replacing one that exists and creating missing parent
// folders. Entries: the folder's files in listing order, then each sub-folder's entry and
// its contents, depth first; names relative, with '/', in the ANSI code page. The archive
// is written under a temporary name beside its final one and renamed at the end, so a
// failure never leaves half an archive under that name.
// 1: done; 0: failed, or a file could not be read and was left out; -1: no such folder.
// Ends early with 0, leaving neither the archive nor its temporary file, once the program
// is ending (asked between entries and between the blocks of a large file).
int ZipFolder(const std::string& folder, const std::string& archivePath);

// ZipFolder with its own stop test in place of the program's end.
int ZipFolderUntil(const std::string& folder, const std::string& archivePath,
                   const std::function<bool()>& stopRequested);

}  // namespace sys
