// The outside tool's folder, its file list and the reading of its record files.
#include "merge/tool_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kvt {
namespace {

// "籠" is 0xBB 0x5C in GBK: its trail byte is a backslash.
constexpr char kTrailBackslash[] = "籠";

// The returned folder keeps its closing backslash, and only a backslash that is a whole character
// ends it. "D:\合区\工具籠" ends in the byte 0x5C, yet the folder is "D:\合区\", since that byte is the
// second half of 籠. "籠工具.exe" holds no other 0x5C and so has no folder.
TEST(ToolDirOfTest, EndsAtTheLastRealBackslash) {
  // Pins how the compiler stored the Chinese literals. Stored as UTF-8, 籠 would have no 0x5C byte
  // and the cases below would pass without testing anything.
  ASSERT_EQ(std::string(kTrailBackslash), "\xBB\x5C");
  struct Case {
    std::string path, dir;
  };
  const Case cases[] = {
      {"D:\\合区\\工具.exe", "D:\\合区\\"},
      {"D:\\合区\\工具" + std::string(kTrailBackslash), "D:\\合区\\"},
      {"D:\\" + std::string(kTrailBackslash) + "\\工具.exe", "D:\\" + std::string(kTrailBackslash) + "\\"},
      {std::string(kTrailBackslash) + "工具.exe", ""},
      {"工具.exe", ""},
      {"", ""},
      {"C:\\", "C:\\"},
      {"\\\\host\\share\\tool.exe", "\\\\host\\share\\"},
      {"D:\\a\\\x81", "D:\\a\\"},  // a lead byte alone at the end
  };
  for (const Case& c : cases) EXPECT_EQ(ToolDirOf(c.path), c.dir) << c.path;
}

// The empty folder is what ToolDirOf gives for a tool name without a path. Both files then get the
// same ".\" prefix, so they stay together.
TEST(ToolFilePathTest, ABareToolNameKeepsBothFilesInTheCurrentFolder) {
  EXPECT_EQ(ToolFilePath("D:\\合区\\", "Config.ini"), "D:\\合区\\Config.ini");
  // A path with a folder, so that the profile calls do not go to the Windows folder.
  EXPECT_EQ(ToolFilePath("", "Config.ini"), ".\\Config.ini");
  EXPECT_EQ(ToolFilePath("", "TextFileName.txt"), ".\\TextFileName.txt");
}

TEST(ToolFileListTest, OnePairOfPathsPerTemplateLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  const Case cases[] = {
      {{"\\Mir200\\Envir\\a.txt", "\\Mir200\\Envir\\b.txt"},
       "D:\\s1\\Mir200\\Envir\\a.txt|E:\\s2\\Mir200\\Envir\\a.txt\r\n"
       "D:\\s1\\Mir200\\Envir\\b.txt|E:\\s2\\Mir200\\Envir\\b.txt\r\n"},
      {{""}, "D:\\s1|E:\\s2\r\n"},
      {{"\\Mir200\\地图.txt", "", "x"},
       "D:\\s1\\Mir200\\地图.txt|E:\\s2\\Mir200\\地图.txt\r\nD:\\s1|E:\\s2\r\nD:\\s1x|E:\\s2x\r\n"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolFileListBytes("D:\\s1", "E:\\s2", c.lines), c.bytes);
}

struct RecordCase {
  const char* what;
  std::string bytes;
  // Filled in the order id, hum, mir, hero.
  RecordNumbers want;
};

// Puts no line break after the fourth line, so that a case can add its own ending or a fifth line.
std::string Full(const std::string& id, const std::string& hum, const std::string& mir, const std::string& hero) {
  return id + "\r\n" + hum + "\r\n" + mir + "\r\n" + hero;
}

// Labels of 12, 13, 13 and 16 bytes.
const std::string kId = "ID合并数量：", kHum = "Hum合并数量：", kMir = "Mir合并数量：", kHero = "HeroMir合并数量:";

// Compares field by field, so a failure names both the case and the number that went wrong.
void ExpectNumbers(const RecordCase& c) {
  RecordNumbers got = ParseRecordFile(c.bytes);
  EXPECT_EQ(got.id, c.want.id) << c.what;
  EXPECT_EQ(got.hum, c.want.hum) << c.what;
  EXPECT_EQ(got.mir, c.want.mir) << c.what;
  EXPECT_EQ(got.hero, c.want.hero) << c.what;
}

// The parser drops a fixed count of bytes from the start of a line and reads a number from the
// rest; it does not compare the label. A line no longer than its label gives 0 and leaves the
// lines after it in place.
TEST(ToolRecordFileTest, FourNumbersBehindFixedLabels) {
  // The cases rest on these byte lengths, which hold only while the literals are stored as GBK.
  ASSERT_EQ(kId.size(), 12u);
  ASSERT_EQ(kHum.size(), 13u);
  ASSERT_EQ(kHero.size(), 16u);
  // In "the cut counts bytes" the label has 11 letters, so the 12-byte cut also takes 0xA3, the
  // first half of the full-width 1. The rest starts with 0xB1, which is no digit, and the id is 0.
  // In the bare LF case the Hum text belongs to line one, so Mir's 3 is read as hum.
  const RecordCase cases[] = {
      {"plain", Full(kId + "57", kHum + "8", kMir + "9", kHero + "10"), {57, 8, 9, 10}},
      {"any 12-byte label", Full("ABCDEFGHIJKL57", kHum + "1", kMir + "2", kHero + "3"), {57, 1, 2, 3}},
      {"second line of 13 bytes", Full(kId + "1", kHum, kMir + "2", kHero + "3"), {1, 0, 2, 3}},
      {"second line shorter", Full(kId + "1", "Hum", kMir + "2", kHero + "3"), {1, 0, 2, 3}},
      {"empty second line", Full(kId + "1", "", kMir + "2", kHero + "3"), {1, 0, 2, 3}},
      {"full-width digits", Full(kId + "１２", kHum + "１", kMir + "２", kHero + "３"), {12, 1, 2, 3}},
      {"blank, sign, blank, Chinese", Full(kId + " -3 中", kHum + "+4", kMir + "　5", kHero + "6x7"), {-3, 4, 5, 6}},
      {"no digits", Full(kId + "abc", kHum + "-", kMir + "中", kHero + ""), {0, 0, 0, 0}},
      {"the cut counts bytes", Full("ABCDEFGHIJK１２", kHum + "1", kMir + "1", kHero + "1"), {0, 1, 1, 1}},
      {"line break after the fourth line", Full(kId + "1", kHum + "2", kMir + "3", kHero + "4") + "\r\n", {1, 2, 3, 4}},
      {"a fifth line", Full(kId + "1", kHum + "2", kMir + "3", kHero + "4") + "\r\n" + kId + "99\r\n", {1, 2, 3, 4}},
      {"text ends at NUL", Full(kId + "1", kHum + "2", kMir + "3", std::string("x\0", 2) + kHero + "4"), {1, 2, 3, 0}},
      {"bare LF stays inside its line", kId + "1\n" + kHum + "2\r\n" + kMir + "3", {1, 3, 0, 0}},
  };
  for (const RecordCase& c : cases) ExpectNumbers(c);
}

// Missing lines count as 0, and numbers outside 32 bits stop at the nearest limit instead of
// wrapping: 2147483648 becomes 2147483647.
TEST(ToolRecordFileTest, MissingLinesAndHugeNumbersStillGiveAnEntry) {
  const RecordCase cases[] = {
      {"two lines", kId + "5\r\n" + kHum + "6", {5, 6, 0, 0}},
      {"one line", kId + "5\r\n", {5, 0, 0, 0}},
      {"empty file", "", {0, 0, 0, 0}},
      {"NUL first", std::string("\0", 1) + Full(kId + "1", kHum + "2", kMir + "3", kHero + "4"), {0, 0, 0, 0}},
      {"beyond 32 bits",
       Full(kId + "99999999999", kHum + "-99999999999", kMir + "2147483648", kHero + "-2147483648"),
       {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}},
  };
  for (const RecordCase& c : cases) ExpectNumbers(c);
}

// Passes of a job of three secondary zones, true for those that finished.
std::vector<ZoneResult> ZonesAfter(const std::vector<bool>& finished) {
  MergeResult r;
  for (size_t i = 0; i < finished.size(); ++i) {
    int k = static_cast<int>(i) + 1;
    if (finished[i])
      StorePassResult(r, k, "区" + std::to_string(k),
                      Full(kId + std::to_string(k * 10), kHum + "1", kMir + "2", kHero + "3"));
  }
  return r.zones;
}

TEST(ToolPassResultTest, FailedPassesBeforeASuccessfulOneKeepEmptyEntries) {
  struct Case {
    std::vector<bool> finished;
    std::vector<std::string> names;  // "" for an empty entry
  };
  const Case cases[] = {
      {{false, true, false}, {"", "区2"}},         {{true, false, true}, {"区1", "", "区3"}},
      {{true, true, false}, {"区1", "区2"}},       {{false, false, false}, {}},
      {{true, true, true}, {"区1", "区2", "区3"}},
  };
  for (const Case& c : cases) {
    std::vector<ZoneResult> zones = ZonesAfter(c.finished);
    ASSERT_EQ(zones.size(), c.names.size());
    for (size_t i = 0; i < zones.size(); ++i) {
      EXPECT_EQ(zones[i].name, c.names[i]);
      int32_t wantId = c.names[i].empty() ? 0 : static_cast<int32_t>(i + 1) * 10;
      EXPECT_EQ(zones[i].id, wantId);
      EXPECT_EQ(zones[i].hero, c.names[i].empty() ? 0 : 3);
    }
  }
}

// Storing pass 3 first makes three entries; pass 1 must then fill the first without cutting the
// list back. Pass 0 has no slot and changes nothing.
TEST(ToolPassResultTest, AnEarlierPassStoredLateLosesNoLaterEntry) {
  MergeResult r;
  StorePassResult(r, 3, "区3", kId + "3");
  StorePassResult(r, 1, "区1", kId + "1");
  StorePassResult(r, 0, "无", kId + "9");  // no such pass
  ASSERT_EQ(r.zones.size(), 3u);
  EXPECT_EQ(r.zones[0].name, "区1");
  EXPECT_EQ(r.zones[0].id, 1);
  EXPECT_EQ(r.zones[1].name, "");
  EXPECT_EQ(r.zones[2].name, "区3");
  EXPECT_EQ(r.zones[2].id, 3);
}

TEST(ToolRenameLogTest, AppendedWithoutSeparatorUpToNul) {
  MergeResult r;
  r.dupIds = "old";
  // The length 14 keeps the NUL and "junk" in the string; without it the literal would end at the
  // NUL and the cut would go untested.
  AppendRenameLogs(r, "a -> a1", std::string("b -> b1\r\n\0junk", 14), "");
  AppendRenameLogs(r, "c -> c1\r\n", "", "g -> g1\r\n");
  EXPECT_EQ(r.dupIds, "olda -> a1c -> c1\r\n");
  EXPECT_EQ(r.dupChars, "b -> b1\r\n");
  EXPECT_EQ(r.dupGuilds, "g -> g1\r\n");
}

}  // namespace
}  // namespace kvt
