#include "platform/system.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/handles.h"

namespace sys {

namespace {

// The position of the last backslash of a GBK path: a trail byte 0x5C is no separator.
size_t LastSeparator(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (static_cast<unsigned char>(path[i]) >= 0x80) {
      ++i;
      continue;
    }
    if (path[i] == '\\') last = i;
  }
  return last;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A new file beside `target`, open for this process alone; its path in `path`.
ui::UniqueHandle CreateTempBeside(const std::string& target, std::string& path) {
  size_t slash = LastSeparator(target);
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    unsigned salt = GetCurrentProcessId() * 7919u + GetTickCount() + counter++;
    wsprintfA(name, "~kvt%08X.tmp", salt);
    path = folder + name;
    ui::UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return ui::UniqueHandle();
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string full(path, n);
  size_t last = LastSeparator(full);
  return last == std::string::npos ? full : full.substr(0, last);
}

std::string AsCurrentFolder(const std::string& folder) {
  // "R:" alone names the drive's current folder, not its root.
  if (folder.size() == 2 && folder[1] == ':') return folder + "\\";
  return folder;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool MoveEntry(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != FALSE; }

bool DeleteFileAt(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // No FILE_SHARE_WRITE: a file that another process is still writing is not read half-way.
  ui::UniqueHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > 0x40000000) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return std::nullopt;
  bytes.resize(got);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  // While the new bytes are written, nobody else may open the old file; it is closed only
  // for the replace itself.
  ui::UniqueHandle old(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!old && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  std::string tempPath;
  ui::UniqueHandle temp = CreateTempBeside(path, tempPath);
  if (!temp) return false;
  // Until the replace, the old file stays whole: a write that fails half-way (a full disk)
  // costs only the temporary file.
  bool written = WriteAll(temp.get(), bytes) && FlushFileBuffers(temp.get());
  temp.Reset();
  old.Reset();
  if (written && MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileA(tempPath.c_str());
  return false;
}

std::string ProfileRead(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string buf(10240, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, fallback, buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  // The count leaves out the ending NUL, so the string keeps just the value.
  buf.resize(n);
  return buf;
}

bool ProfileWrite(const std::string& file, const char* section, const char* key, const std::string& value) {
  return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != FALSE;
}

std::vector<std::string> ListFolder(const std::string& folderAndPattern, bool foldersOnly) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  ui::FindHandle find(FindFirstFileA(folderAndPattern.c_str(), &found));
  if (!find.valid()) return names;
  // FindFirstFileA has already filled in the first entry, so it is tested before the next is
  // fetched.
  do {
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder == foldersOnly) names.emplace_back(found.cFileName);
  } while (FindNextFileA(find.get(), &found));
  return names;
}

std::vector<std::string> FixedDisks() {
  std::vector<std::string> drives;
  DWORD present = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(present & (1u << i))) continue;
    // Bit 2 gives 'A' + 2, so "C:". GetDriveTypeA wants the root with its backslash, while the
    // list holds the name without it.
    std::string drive{static_cast<char>('A' + i), ':'};
    if (GetDriveTypeA((drive + "\\").c_str()) == DRIVE_FIXED) drives.push_back(drive);
  }
  return drives;
}

std::optional<FolderIdentity> IdentifyFolder(const std::string& path) {
  ui::UniqueHandle folder(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder || !GetFileInformationByHandle(folder.get(), &info)) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace sys
