// A folder's entries read one at a time, in the order the file system lists them.
#pragma once

#include <windows.h>

#include <string>

namespace sys {

struct FolderEntry {
  std::string name;  // the bare name
  DWORD attributes = 0;

  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // Junctions, symbolic links and mounted folders: the entry leads somewhere else.
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// The listing of folder + pattern ("*.*" for every entry, "." and ".." included). The
// entries come as the file system hands them out, so a caller can stop between any two
// without waiting for the rest of a large folder. 8.3 aliases are not asked for.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folderAndPattern);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The next entry; false once there is none left, or when the folder cannot be listed.
  bool Next(FolderEntry& entry);
  // True once Next has returned false because every entry had been given out, and not
  // because the folder could not be listed or the listing failed part-way.
  bool Complete() const { return complete_; }

 private:
  HANDLE find_;
  WIN32_FIND_DATAA found_;
  bool haveFound_;  // found_ holds an entry not yet given out
  bool complete_ = false;
};

}  // namespace sys
