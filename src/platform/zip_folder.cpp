#include "platform/zip_folder.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "platform/gbk_text.h"
#include "platform/handles.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/zip_writer.h"

namespace sys {
namespace {

constexpr uint8_t kDosFolder = 0x10;
constexpr DWORD kDosFileAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The folder without a trailing backslash (a trail byte 0x5C is no separator).
std::string WithoutTrailingBackslash(const std::string& path) {
  // Positions from `gbk::FindLast` count from 1, so a final backslash sits at `size()`: in "C:\a\"
  // it is found at 5, the length. A lone "\" gives 1 and is kept.
  int last = gbk::FindLast(path, "\\");
  if (last > 1 && last == static_cast<int>(path.size())) return path.substr(0, path.size() - 1);
  return path;
}

void SetDosTime(const FILETIME& written, zip::Entry& e) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    // The day fills the low five bits, the month the next four and the years since 1980 the rest,
    // so this is 33.
    date = (1 << 5) | 1;  // outside the DOS range: 1 January 1980
    time = 0;
  }
  e.dosDate = date;
  e.dosTime = time;
}

// The entries of a folder tree as the writer asks for them, one folder listing at a time:
// a folder's files in listing order, then each sub-folder's entry and its contents, depth
// first. Only the folders on the way down to the current one are held.
class TreeWalk : public zip::EntrySource {
 public:
  explicit TreeWalk(const std::string& root) {
    Level top;
    top.path = root;
    top.id = IdentifyFolder(root);
    levels_.push_back(std::move(top));
  }

  bool Next(zip::Entry& entry) override {
    while (!levels_.empty()) {
      if (NextInLevel(levels_.back(), entry)) return true;
    }
    return false;
  }

  std::unique_ptr<zip::FileBytes> Open(const zip::Entry& entry) override;

 private:
  struct SubFolder {
    std::string name;
    FILETIME written;
  };
  struct Level {
    std::string path;    // without a trailing backslash
    std::string prefix;  // of the entry names beneath it
    std::optional<FolderIdentity> id;
    std::unique_ptr<ui::FindHandle> find;  // null before the listing and after it
    bool started = false;
    std::vector<SubFolder> subFolders;  // found while listing the files
    size_t nextSubFolder = 0;
  };

  // The level's next entry; false (and the level gone) when it has none left.
  bool NextInLevel(Level& level, zip::Entry& entry) {
    WIN32_FIND_DATAA found;
    if (!level.started) {
      level.started = true;
      level.find = std::make_unique<ui::FindHandle>(FindFirstFileA((level.path + "\\*.*").c_str(), &found));
      if (!level.find->valid()) level.find.reset();
      if (level.find && TakeFound(level, found, entry)) return true;
    }
    while (level.find) {
      if (!FindNextFileA(level.find->get(), &found)) {
        level.find.reset();
        break;
      }
      if (TakeFound(level, found, entry)) return true;
    }
    while (level.nextSubFolder < level.subFolders.size()) {
      SubFolder sub = std::move(level.subFolders[level.nextSubFolder++]);
      std::string path = level.path + "\\" + sub.name;
      std::optional<FolderIdentity> id = IdentifyFolder(path);
      if (id && IsOpen(*id)) continue;  // a link back into the tree: following it would never end
      entry = zip::Entry();
      entry.name = level.prefix + sub.name + "/";
      entry.isFolder = true;
      entry.dosAttributes = kDosFolder;
      SetDosTime(sub.written, entry);
      Level below;
      below.path = std::move(path);
      below.prefix = entry.name;
      below.id = id;
      levels_.push_back(std::move(below));  // `level` is not used after this
      return true;
    }
    levels_.pop_back();
    return false;
  }

  // A file found becomes the entry; a folder is kept for after the files.
  bool TakeFound(Level& level, const WIN32_FIND_DATAA& found, zip::Entry& entry) {
    std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name != "." && name != "..") level.subFolders.push_back(SubFolder{name, found.ftLastWriteTime});
      return false;
    }
    entry = zip::Entry();
    entry.name = level.prefix + name;
    entry.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    entry.dosAttributes = static_cast<uint8_t>(found.dwFileAttributes & kDosFileAttributes);
    SetDosTime(found.ftLastWriteTime, entry);
    entry.location = level.path + "\\" + name;
    return true;
  }

  bool IsOpen(const FolderIdentity& id) const {
    return std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return l.id && *l.id == id; });
  }

  std::deque<Level> levels_;  // the root first; a deque keeps the others in place
};

class FileReader : public zip::FileBytes {
 public:
  explicit FileReader(HANDLE file) : file_(file) {}
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // The cap of 1 GiB keeps the length within a DWORD. A short read is fine, as the writer asks
    // again for the rest. With an offset given, reading at the end of the file fails with
    // ERROR_HANDLE_EOF, which becomes 0 here.
    if (!ReadFile(file_.get(), buffer, static_cast<DWORD>(std::min<size_t>(size, 1 << 30)), &got, &at))
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
  }

 private:
  ui::UniqueHandle file_;
};

std::unique_ptr<zip::FileBytes> TreeWalk::Open(const zip::Entry& entry) {
  HANDLE h = CreateFileA(entry.location.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<FileReader>(h);
}

// Every write names its offset, so appends and rewrites need no seeking back and forth.
class FileSink : public zip::PositionedFileSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}

 protected:
  int64_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!WriteFile(file_, data, chunk, &written, &at)) return -1;
    return written;
  }
  bool Truncate(uint64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  }

 private:
  HANDLE file_;
};

void CreateParentFolders(const std::string& path) {
  // For "C:\a\b.zip" the backslashes are at 3 and 5, so "C:" and then "C:\a" are tried. Results
  // are ignored because existing folders fail too; a parent that is still missing shows up when
  // the temporary file is made.
  for (int at = gbk::Find(path, "\\", 2); at > 0; at = gbk::Find(path, "\\", at + 1))
    CreateDirectoryA(path.substr(0, at - 1).c_str(), nullptr);
}

// Writes the archive into the open temporary file. 1, or 0 when anything failed, a file
// was left out or the stop test ended it; false in `usable` when the file must not become
// the archive.
int WriteInto(HANDLE file, TreeWalk& walk, const std::function<bool()>& stopRequested, bool& usable) {
  FileSink sink(file);
  zip::WriteOptions options;
  options.stopRequested = stopRequested;
  zip::WriteOutcome outcome = zip::WriteArchive(walk, sink, options);
  usable = outcome.complete;
  return outcome.complete && outcome.leftOut == 0 ? 1 : 0;
}

}  // namespace

int ZipFolder(const std::string& folder, const std::string& archivePath) {
  return ZipFolderUntil(folder, archivePath, [] { return ui::ProgramEnding(); });
}

int ZipFolderUntil(const std::string& folder, const std::string& archivePath,
                   const std::function<bool()>& stopRequested) {
  std::string root = WithoutTrailingBackslash(folder);
  DWORD attributes = GetFileAttributesA(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;

  std::string temporary;
  try {
    TreeWalk walk(root);
    CreateParentFolders(archivePath);
    int slash = gbk::FindLast(archivePath, "\\");
    std::string parent = slash > 0 ? archivePath.substr(0, slash - 1) : ".";
    if (parent.empty() || parent.back() == ':') parent += "\\";
    char name[MAX_PATH];
    if (!GetTempFileNameA(parent.c_str(), "kvt", 0, name)) return 0;
    temporary = name;
    ui::UniqueHandle file(
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool usable = false;
    int result = file ? WriteInto(file.get(), walk, stopRequested, usable) : 0;
    file.Reset();
    if (usable && MoveFileExA(name, archivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) return result;
  } catch (...) {
  }
  if (!temporary.empty()) DeleteFileA(temporary.c_str());
  return 0;
}

}  // namespace sys
