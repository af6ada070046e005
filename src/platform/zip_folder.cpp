#include "platform/zip_folder.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gbk_text.h"
#include "platform/handles.h"
#include "platform/system.h"
#include "platform/zip_writer.h"

namespace sys {
namespace {

constexpr uint8_t kDosFolder = 0x10;
constexpr DWORD kDosFileAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The folder without a trailing backslash (a trail byte 0x5C is no separator).
std::string WithoutTrailingBackslash(const std::string& path) {
  int last = gbk::FindLast(path, "\\");
  if (last > 1 && last == static_cast<int>(path.size())) return path.substr(0, path.size() - 1);
  return path;
}

void SetDosTime(const FILETIME& written, zip::Entry& e) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    date = (1 << 5) | 1;  // outside the DOS range: 1 January 1980
    time = 0;
  }
  e.dosDate = date;
  e.dosTime = time;
}

// The entry list of a folder tree, and where each file lies.
struct TreeListing {
  std::vector<zip::Entry> entries;
  std::vector<std::string> paths;
  std::vector<FolderIdentity> openFolders;  // the folder being listed and its ancestors
};

void ListTree(const std::string& folder, const std::string& prefix, TreeListing& out) {
  std::vector<WIN32_FIND_DATAA> subFolders;
  WIN32_FIND_DATAA found;
  {
    ui::FindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &found));
    if (!find.valid()) return;
    do {
      std::string name = found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (name != "." && name != "..") subFolders.push_back(found);
        continue;
      }
      zip::Entry e;
      e.name = prefix + name;
      e.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
      e.dosAttributes = static_cast<uint8_t>(found.dwFileAttributes & kDosFileAttributes);
      SetDosTime(found.ftLastWriteTime, e);
      out.entries.push_back(std::move(e));
      out.paths.push_back(folder + "\\" + name);
    } while (FindNextFileA(find.get(), &found));
  }
  for (const WIN32_FIND_DATAA& sub : subFolders) {
    std::string path = folder + "\\" + sub.cFileName;
    std::optional<FolderIdentity> id = IdentifyFolder(path);
    if (id && std::find(out.openFolders.begin(), out.openFolders.end(), *id) != out.openFolders.end())
      continue;  // a link back into the tree: following it would never end
    zip::Entry e;
    e.name = prefix + sub.cFileName + "/";
    e.isFolder = true;
    e.dosAttributes = kDosFolder;
    SetDosTime(sub.ftLastWriteTime, e);
    out.entries.push_back(std::move(e));
    out.paths.emplace_back();
    if (id) out.openFolders.push_back(*id);
    ListTree(path, prefix + sub.cFileName + "/", out);
    if (id) out.openFolders.pop_back();
  }
}

class FileReader : public zip::FileBytes {
 public:
  explicit FileReader(HANDLE file) : file_(file) {}
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer, static_cast<DWORD>(std::min<size_t>(size, 1 << 30)), &got, &at))
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
  }

 private:
  ui::UniqueHandle file_;
};

class FolderSource : public zip::EntrySource {
 public:
  explicit FolderSource(TreeListing& listing) : listing_(listing) {}
  const std::vector<zip::Entry>& Entries() const override { return listing_.entries; }
  std::unique_ptr<zip::FileBytes> Open(size_t index) override {
    HANDLE h = CreateFileA(listing_.paths[index].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FileReader>(h);
  }

 private:
  TreeListing& listing_;
};

// Every write names its offset, so appends and rewrites need no seeking back and forth.
class FileSink : public zip::ArchiveSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool Append(const void* data, size_t size) override {
    bool done = WriteAt(end_, data, size);
    end_ += size;
    return done;
  }
  bool Rewrite(uint64_t offset, const void* data, size_t size) override { return WriteAt(offset, data, size); }
  bool CutBack(uint64_t size) override {
    end_ = size;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  }

 private:
  bool WriteAt(uint64_t offset, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
      if (!WriteFile(file_, p, chunk, &written, &at) || written == 0) return false;
      p += written;
      offset += written;
      size -= written;
    }
    return true;
  }

  HANDLE file_;
  uint64_t end_ = 0;
};

void CreateParentFolders(const std::string& path) {
  for (int at = gbk::Find(path, "\\", 2); at > 0; at = gbk::Find(path, "\\", at + 1))
    CreateDirectoryA(path.substr(0, at - 1).c_str(), nullptr);
}

// Writes the archive into the open temporary file. 1, or 0 when anything failed or a file
// was left out; false in `usable` when the file must not become the archive.
int WriteInto(HANDLE file, TreeListing& listing, bool& usable) {
  FolderSource source(listing);
  FileSink sink(file);
  zip::WriteOutcome outcome = zip::WriteArchive(source, sink, 0);
  usable = outcome.complete;
  return outcome.complete && outcome.leftOut == 0 ? 1 : 0;
}

}  // namespace

int ZipFolder(const std::string& folder, const std::string& archivePath) {
  std::string root = WithoutTrailingBackslash(folder);
  DWORD attributes = GetFileAttributesA(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;

  std::string temporary;
  try {
    TreeListing listing;
    if (std::optional<FolderIdentity> id = IdentifyFolder(root)) listing.openFolders.push_back(*id);
    ListTree(root, "", listing);

    CreateParentFolders(archivePath);
    int slash = gbk::FindLast(archivePath, "\\");
    std::string parent = slash > 0 ? archivePath.substr(0, slash - 1) : ".";
    if (parent.empty() || parent.back() == ':') parent += "\\";
    char name[MAX_PATH];
    if (!GetTempFileNameA(parent.c_str(), "kvt", 0, name)) return 0;
    temporary = name;
    ui::UniqueHandle file(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool usable = false;
    int result = file ? WriteInto(file.get(), listing, usable) : 0;
    file.Reset();
    if (usable && MoveFileExA(name, archivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) return result;
  } catch (...) {
  }
  if (!temporary.empty()) DeleteFileA(temporary.c_str());
  return 0;
}

}  // namespace sys
