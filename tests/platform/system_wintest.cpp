// The whole-file read and the profile calls over the real file system.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "support/win_test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(WholeFileRead, GivesTheBytesOrNothing) {
  TempDir dir;
  WriteBytes(dir / "empty", "");
  WriteBytes(dir / "data", std::string("A\0B\r\n", 5));
  WriteBytes(dir / "busy", "half");
  // Another writer still has it open: reading it now could give half a file.
  HANDLE writer = CreateFileA((dir / "busy").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "目录", "D:\\"), "");     // present and empty
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "天", "?"), "90");        // blanks dropped
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "级", "10"), "10");       // missing key
  EXPECT_EQ(sys::ProfileRead(dir / "none.ini", "配置", "天", "d"), "d");
  std::string longValue(20000, 'x');
  ASSERT_TRUE(sys::ProfileWrite(ini, "配置", "长", longValue));
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "长", "").size(), 10239u);  // cut to the buffer
  ASSERT_TRUE(sys::ProfileWrite(ini, "配置", "天", ""));
  EXPECT_EQ(sys::ProfileRead(ini, "配置", "天", "gone"), "");  // an empty value keeps the key
  EXPECT_EQ(sys::ProfileRead(ini, "其他", "x", ""), "1");
}

}  // namespace
