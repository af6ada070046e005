// Guards the test environment: everything else assumes GBK as the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

TEST(Environment, AnsiCodePageIsGbk) {
  ASSERT_EQ(GetACP(), 936u) << "run the Windows tests with LC_ALL=zh_CN.UTF-8 (tools/test does)";
}
