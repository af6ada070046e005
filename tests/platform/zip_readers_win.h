// Unix programs from a Windows test under Wine: the independent readers of zip_readers.h,
// and folder links. Wine starts a Unix program given by its Z: path, but cannot wait for
// it or learn its exit code, so each waits for what the program leaves behind.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/zip_readers.h"
#include "support/win_test_support.h"

namespace zip_readers {

inline std::optional<Report> CheckArchive(const std::string& archivePath) {
  static int jobs = 0;
  std::string name = "kvt-zipcheck-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(jobs++);
  std::string job = "Z:\\tmp\\" + name;
  std::string unixJob = "/tmp/" + name;
  testing_support::DeleteTree(job);
  if (!CreateDirectoryA(job.c_str(), nullptr)) return std::nullopt;
  std::optional<Report> report;
  if (CopyFileA(archivePath.c_str(), (job + "\\archive.zip").c_str(), FALSE)) {
    testing_support::WriteBytes(job + "\\check.py", kScript);
    std::string command = "Z:\\usr\\bin\\python3 " + unixJob + "/check.py " + unixJob;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      if (process.hProcess) CloseHandle(process.hProcess);
      if (process.hThread) CloseHandle(process.hThread);
      std::string reportPath = job + "\\report.txt";
      for (DWORD start = GetTickCount(); GetTickCount() - start < 120000; Sleep(20)) {
        if (std::optional<std::string> text = testing_support::ReadBytes(reportPath)) {
          report = ParseReport(*text);
          break;
        }
      }
    }
  }
  testing_support::DeleteTree(job);
  return report;
}

// A Unix symbolic link at `link` to the folder `target`, which Wine lists as a folder
// link. Both paths in ASCII.
inline bool MakeFolderLink(const std::string& link, const std::string& target) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return false;
  auto convert = [&](const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    char* name = unixName(wide.c_str());
    std::string out = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return out;
  };
  std::string command = "Z:\\usr\\bin\\ln -s " + convert(target) + " " + convert(link);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(20))
    if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return false;
}

}  // namespace zip_readers
