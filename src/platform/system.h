// Files, folders, profile (INI) files and the program folder, over the ANSI Win32 calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// The full path of the program file up to, not including, its last backslash.
std::string ProgramFolder();
// The folder as SetCurrentDirectory must be given it: a drive alone ("R:") becomes its root.
std::string AsCurrentFolder(const std::string& folder);

bool Exists(const std::string& path);                            // a file or a folder
bool CreateFolder(const std::string& path);                      // one level
bool MoveEntry(const std::string& from, const std::string& to);  // fails when `to` exists
bool DeleteFileAt(const std::string& path);

// The file's bytes; nothing when it is missing, empty or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes a temporary file beside the target and puts it in the target's place only once
// every byte is written: a failed write leaves the old file as it was, or no file where
// there was none. Fails when another program holds the target open.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// As GetPrivateProfileStringA with a buffer of 10,240 bytes.
std::string ProfileRead(const std::string& file, const char* section, const char* key, const char* fallback);
bool ProfileWrite(const std::string& file, const char* section, const char* key, const std::string& value);

// The bare names of folder + pattern: entries that are not folders, or with foldersOnly
// every folder entry ("." and ".." too), in the order the file system lists them.
std::vector<std::string> ListFolder(const std::string& folderAndPattern, bool foldersOnly);

// The drives that are fixed disks, as "C:", in letter order from A to Z.
std::vector<std::string> FixedDisks();

// Which folder a path leads to, the same for every path to it (links included), so that a
// walk can tell when a link leads back into itself.
struct FolderIdentity {
  uint32_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> IdentifyFolder(const std::string& path);

}  // namespace sys
