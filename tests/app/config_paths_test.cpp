/*
 * Two table-driven tests fix the string rules behind start-up: how the data folder's path follows
 * from the program's folder, and which setting text counts as on.
 */
#include "app/config_paths.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// The result ends in a backslash, so a file name can be appended directly.
TEST(ConfigDir, FollowsTheProgramFolderWithOneBackslash) {
  struct Case {
    const char* programFolder;
    const char* configDir;
  } cases[] = {
      {"C:\\Games\\KVT", "C:\\Games\\KVT\\Config\\"},
      {"C:", "C:\\Config\\"},  // a program in a drive root
      {"D:\\合区\\工具", "D:\\合区\\工具\\Config\\"},
      {"\\\\server\\share", "\\\\server\\share\\Config\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigDirOf(c.programFolder), c.configDir) << c.programFolder;
}

// The whole text is compared, neither parsed as a number ("01" is off) nor trimmed ("1 " is off).
TEST(Settings, OnlyTheExactTextOneIsOn) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true},     {"0", false}, {"2", false},  {"01", false},
               {"true", false}, {"", false},  {"1 ", false}, {" 1", false}};
  for (const Case& c : cases) EXPECT_EQ(SettingIsOn(c.value), c.on) << '"' << c.value << '"';
}

}  // namespace
}  // namespace kvt
