#include "platform/folder_listing.h"

namespace sys {

FolderListing::FolderListing(const std::string& folderAndPattern)
    // The basic information leaves out the 8.3 alias, which the file system must otherwise
    // look up for every entry; the large fetch asks for the entries in bigger batches.
    : find_(FindFirstFileExA(folderAndPattern.c_str(), FindExInfoBasic, &found_, FindExSearchNameMatch, nullptr,
                             FIND_FIRST_EX_LARGE_FETCH)),
      haveFound_(find_ != INVALID_HANDLE_VALUE) {
  // A folder that exists but holds nothing that matches (a drive root has no "." and "..").
  if (!haveFound_) complete_ = GetLastError() == ERROR_FILE_NOT_FOUND;
}

FolderListing::~FolderListing() {
  if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
}

bool FolderListing::Next(FolderEntry& entry) {
  if (!haveFound_) return false;
  entry.name = found_.cFileName;
  entry.attributes = found_.dwFileAttributes;
  haveFound_ = FindNextFileA(find_, &found_) != FALSE;
  if (!haveFound_) complete_ = GetLastError() == ERROR_NO_MORE_FILES;
  return true;
}

}  // namespace sys
