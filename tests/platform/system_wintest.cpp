// The whole-file read and the profile calls over the real file system.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/win_test_support.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(WholeFileRead, GivesTheBytesOrNothing) {
  TempDir dir;
  WriteBytes(dir / "empty", "");
  WriteBytes(dir / "data", std::string("A\0B\r\n", 5));
  WriteBytes(dir / "busy", "half");
  // Another writer still has it open: reading it now could give half a file.
  HANDLE writer =
      CreateFileA((dir / "busy").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::ReadWholeFile(dir / "data"), std::string("A\0B\r\n", 5));
  EXPECT_FALSE(sys::ReadWholeFile(dir / "empty"));
  EXPECT_FALSE(sys::ReadWholeFile(dir / "missing"));
  EXPECT_FALSE(sys::ReadWholeFile(dir.path()));  // a folder
  EXPECT_FALSE(sys::ReadWholeFile(dir / "busy"));
  CloseHandle(writer);
  EXPECT_EQ(sys::ReadWholeFile(dir / "busy"), "half");
}

TEST(Profile, ReadsAsWindowsDoesAndWritesKeepEverythingElse) {
  TempDir dir;
  std::string ini = dir / "s.ini";
  WriteBytes(ini, "[配置]\r\n目录=\r\n天=  90  \r\n[其他]\r\nx=1\r\n");
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "目录", "D:\\"), "");  // present and empty
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "天", "?"), "90");     // blanks dropped
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "级", "10"), "10");    // missing key
  EXPECT_EQ(sys::ProfileRead(dir / "none.ini", "配置", "天", "d"), "d");
  std::string longValue(20000, 'x');
  ASSERT_TRUE(sys::ProfileWrite(ini, "配置", "长", longValue));
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "长", "").size(), 10239u);  // cut to the buffer
  ASSERT_TRUE(sys::ProfileWrite(ini, "配置", "天", ""));
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "天", "gone"), "");  // an empty value keeps the key
  EXPECT_EQ(sys::ProfileRead(ini, "其他", "x", ""), "1");
}

// The names in the folder, so that a temporary file left behind shows.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir / "*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do
    if (f.cFileName[0] != '.') names.push_back(f.cFileName);
  while (FindNextFileA(h, &f));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WholeFileWrite, ReplacesTheFileWholeAndLeavesNothingElse) {
  TempDir dir;
  ASSERT_TRUE(sys::WriteWholeFile(dir / "new.txt", std::string("A\0B", 3)));
  EXPECT_EQ(ReadBytes(dir / "new.txt"), std::string("A\0B", 3));
  WriteBytes(dir / "old.txt", std::string(5000, 'o'));
  ASSERT_TRUE(sys::WriteWholeFile(dir / "old.txt", "short"));
  EXPECT_EQ(ReadBytes(dir / "old.txt"), "short");
  ASSERT_TRUE(sys::WriteWholeFile(dir / "old.txt", ""));
  EXPECT_EQ(ReadBytes(dir / "old.txt"), "");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST(WholeFileWrite, AFailedWriteLeavesTheOldFileOrNoFile) {
  TempDir dir;
  WriteBytes(dir / "kept.txt", "old content");
  // Bytes that cannot all be read: the write fails after its first part.
  const size_t page = 64 * 1024;
  auto* bytes = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_TRUE(bytes);
  std::fill(bytes, bytes + page, 'n');
  DWORD was = 0;
  ASSERT_TRUE(VirtualProtect(bytes + page, page, PAGE_NOACCESS, &was));
  std::string_view broken(bytes, 2 * page);
  EXPECT_FALSE(sys::WriteWholeFile(dir / "kept.txt", broken));
  EXPECT_FALSE(sys::WriteWholeFile(dir / "none.txt", broken));
  VirtualFree(bytes, 0, MEM_RELEASE);
  EXPECT_EQ(ReadBytes(dir / "kept.txt"), "old content");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept.txt"});

  // Another program has it open: the file stays as it is, and nothing is left beside it.
  HANDLE reader =
      CreateFileA((dir / "kept.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(sys::WriteWholeFile(dir / "kept.txt", "new"));
  CloseHandle(reader);
  EXPECT_EQ(ReadBytes(dir / "kept.txt"), "old content");
  EXPECT_FALSE(sys::WriteWholeFile(dir / "no folder\\x.txt", "new"));
  EXPECT_FALSE(sys::WriteWholeFile(dir.path(), "new"));  // a folder
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept.txt"});
}

TEST(CurrentFolder, ADriveAloneBecomesItsRoot) {
  testing_support::TempDir root("R:\\");  // tools/test maps R: to a folder of its own
  CreateDirectoryA("R:\\sub", nullptr);
  char before[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, before);
  // "R:" while R:\sub is current names R:\sub; the program's folder "R:" must give the root.
  ASSERT_TRUE(SetCurrentDirectoryA("R:\\sub"));
  ASSERT_TRUE(SetCurrentDirectoryA(sys::AsCurrentFolder("R:").c_str()));
  char now[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, now);
  EXPECT_STREQ(now, "R:\\");
  SetCurrentDirectoryA(before);
  EXPECT_EQ(sys::AsCurrentFolder("C:\\Games\\KVT"), "C:\\Games\\KVT");
  EXPECT_EQ(sys::AsCurrentFolder("R:\\"), "R:\\");
}

}  // namespace
