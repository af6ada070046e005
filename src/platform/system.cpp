#include "platform/system.h"

#include <windows.h>

#include "platform/handles.h"

namespace sys {

std::string ProgramFolder() {
  char path[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string full(path, n);
  // The last backslash of a GBK path: a trail byte 0x5C is no separator.
  size_t last = std::string::npos;
  for (size_t i = 0; i < full.size(); ++i) {
    if (static_cast<unsigned char>(full[i]) >= 0x80) {
      ++i;
      continue;
    }
    if (full[i] == '\\') last = i;
  }
  return last == std::string::npos ? full : full.substr(0, last);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool MoveEntry(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != FALSE; }

bool DeleteFileAt(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // No FILE_SHARE_WRITE: a file that another process is still writing is not read half-way.
  ui::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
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
  ui::UniqueHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string ProfileRead(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string buf(10240, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, fallback, buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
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
