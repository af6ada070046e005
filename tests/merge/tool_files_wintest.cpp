// The outside tool's Config.ini and TextFileName.txt as the main window's controls and the
// templates make them, and the record files read back into the merge result; last, one
// whole pass through the stand-in tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/globals.h"
#include "app/startup.h"
#include "merge/tool_files.h"
#include "platform/controls.h"
#include "platform/gbk_text.h"
#include "platform/runtime.h"
#include "support/win_test_support.h"
#include "templates/templates.h"
#include "tooldriver/fake_tool.h"
#include "tooldriver/tool_process.h"
#include "tooldriver/window_automation.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PromptRecorder;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// True for a folder as well as for a file.
bool FileExists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file's section and key lines in file order, blank lines left out.
std::vector<std::string> IniLines(const std::string& path) {
  std::vector<std::string> out;
  // A file that cannot be read counts as empty, so the result is an empty list and the comparison
  // fails in the test itself.
  for (const std::string& line : gbk::SplitCrLf(ReadBytes(path).value_or("")))
    if (!line.empty()) out.push_back(line);
  return out;
}

// The default "<missing>" tells an absent key from one that is present with an empty value. The
// path needs its folder: for a bare file name the profile functions look in the Windows folder.
std::string IniValue(const std::string& path, const char* section, const char* key) {
  char buf[1024] = {};
  GetPrivateProfileStringA(section, key, "<missing>", buf, sizeof buf, path.c_str());
  return buf;
}

// Runs the real main window, since the settings are taken from its controls and the zones from its
// task grid. Globals, window classes and window are built for each test and taken down again in
// reverse.
class ToolFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Done before InitGlobals, so that nothing an earlier test stored beside the test program is
    // there when the globals are set up.
    testing_support::DeleteTree(testing_support::TestBinFolder() + "\\Config");
    InitGlobals();
    RegisterWindows();
    // A failed assertion here skips the test body, which could not work without the controls.
    ASSERT_TRUE(ui::LoadStartWindow(MainWindow));
    PumpFor(30);
    CurrentMergeResult = std::make_unique<MergeResult>();  // as a job starts it
  }
  void TearDown() override {
    ui::CloseFromCode(MainWindow);
    // The close is completed by messages, so they are pumped until the window is gone; only then
    // are the globals freed that it may still use.
    PumpUntil([] { return !ui::IsOpen(MainWindow); });
    FreeGlobals();
  }

  // The task list: the main zone and the secondary zones 区1, 区2, ..., all "副区".
  static void FillTaskList(const std::string& mainDir, int secondaries) {
    // Row 0 is the heading and row 1 the main zone, so secondary zone k stands in row k + 1. Three
    // secondary zones need 5 rows.
    ui::GridSetRowCount(TaskGrid, secondaries + 2);
    ui::GridSetCell(TaskGrid, 1, 0, "主区");
    ui::GridSetCell(TaskGrid, 1, 1, "主");
    ui::GridSetCell(TaskGrid, 1, 2, mainDir);
    for (int k = 1; k <= secondaries; ++k) {
      ui::GridSetCell(TaskGrid, k + 1, 0, "副区");
      ui::GridSetCell(TaskGrid, k + 1, 1, "区" + std::to_string(k));
      ui::GridSetCell(TaskGrid, k + 1, 2, "E:\\s" + std::to_string(k));
    }
  }
  static std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    // Starts at row 2 to skip the heading and the main zone, so element 0 belongs to the first
    // secondary zone.
    for (int r = 2; r < ui::GridRowCount(TaskGrid); ++r) out.push_back(ui::GridCell(TaskGrid, r, 0));
    return out;
  }

  PromptRecorder prompts;
  TempDir dir;
};

// --- Config.ini -----------------------------------------------------------------------

TEST_F(ToolFilesTest, TheJobAndPassSettingsInTableOrder) {
  CreateDirectoryA((dir / "合区").c_str(), nullptr);
  const std::string toolDir = ToolDirOf(dir / "合区\\工具.exe");
  ASSERT_EQ(toolDir, dir.path() + "\\合区\\");
  const std::string ini = toolDir + "Config.ini";
  // The box is ticked, so the job settings write CleanData=1 and the pass settings then turn it to
  // 0. The check between the two calls is the one place where the first value can be seen.
  ui::SetChecked(CleanCheck, true);
  ui::SetText(MinDaysEdit, "");
  ui::SetText(MinLevelEdit, "十级");  // taken as it stands

  WriteToolJobSettings(toolDir, "D:\\s1");
  EXPECT_EQ(IniValue(ini, "Setup", "CleanData"), "1");
  WriteToolPassSettings(toolDir, "E:\\s2");

  // CleanData keeps its place although it is written twice, because a profile write changes an
  // existing key where it stands. MirServer differs between the sections: [Master] has the folder
  // as given, [Slave] has it with a trailing backslash.
  const std::vector<std::string> want = {
      "[Setup]",
      "SavePath=D:\\s1\\",
      "CleanData=0",
      "MinDay=",
      "MinLevel=十级",
      "Replace=1",
      "[Master]",
      "MirServer=D:\\s1",
      "ID=D:\\s1\\LoginSrv\\IDDB\\ID.DB",
      "Hum=D:\\s1\\DBServer\\FDB\\Hum.DB",
      "Mir=D:\\s1\\DBServer\\FDB\\Mir.DB",
      "HeroMir=D:\\s1\\DBServer\\FDB\\HeroMir.DB",
      "Guild=D:\\s1\\Mir200\\GuildBase\\",
      "Shop=D:\\s1\\Mir200\\Envir\\UserData\\Shop.dat",
      "ShopItem=D:\\s1\\Mir200\\Envir\\UserData\\ShopItem.dat",
      "!Setup=D:\\s1\\Mir200\\!Setup.txt",
      "[Slave]",
      "MirServer=E:\\s2\\",
      "ID=E:\\s2\\LoginSrv\\IDDB\\ID.DB",
      "Hum=E:\\s2\\DBServer\\FDB\\Hum.DB",
      "Mir=E:\\s2\\DBServer\\FDB\\Mir.DB",
      "HeroMir=E:\\s2\\DBServer\\FDB\\HeroMir.DB",
      "Guild=E:\\s2\\Mir200\\GuildBase\\",
      "Shop=E:\\s2\\Mir200\\Envir\\UserData\\Shop.dat",
      "ShopItem=E:\\s2\\Mir200\\Envir\\UserData\\ShopItem.dat",
      "!Setup=E:\\s2\\Mir200\\!Setup.txt",
  };
  EXPECT_EQ(IniLines(ini), want);
  EXPECT_EQ(IniValue(ini, "Setup", "MinDay"), "");  // present, with an empty value
}

TEST_F(ToolFilesTest, WhatTheSettingsDoNotNameStaysInTheFile) {
  const std::string toolDir = dir.path() + "\\";
  // Holds a foreign section, a foreign key inside [Setup], and old values for two keys that are
  // written, so both keeping and replacing are tested.
  WriteBytes(toolDir + "Config.ini",
             "[Tool]\r\nVersion=2015\r\n[Setup]\r\nCleanData=1\r\nSkin=蓝\r\n[Slave]\r\nMirServer=F:\\old\\\r\n");
  ui::SetChecked(CleanCheck, false);
  WriteToolJobSettings(toolDir, "D:\\s1");
  WriteToolPassSettings(toolDir, "E:\\s2");
  const std::string ini = toolDir + "Config.ini";
  EXPECT_EQ(IniValue(ini, "Tool", "Version"), "2015");
  EXPECT_EQ(IniValue(ini, "Setup", "Skin"), "蓝");
  EXPECT_EQ(IniValue(ini, "Setup", "CleanData"), "0");
  EXPECT_EQ(IniValue(ini, "Setup", "MinDay"), "90");  // the main window's default
  EXPECT_EQ(IniValue(ini, "Slave", "MirServer"), "E:\\s2\\");
  // Existing sections keep their order and new ones go behind them, so the foreign section stays
  // first.
  EXPECT_EQ(IniLines(ini).front(), "[Tool]");
}

// --- TextFileName.txt ---------------------------------------------------------------

TEST_F(ToolFilesTest, TheFileListFollowsTheTemplateAtThePositionNow) {
  AppendTemplate({"两行", {"\\Mir200\\Envir\\a.txt", "\\Mir200\\Envir\\b.txt"}});
  AppendTemplate({"空行", {""}});
  AppendTemplate({"无行", {}});
  const std::string toolDir = dir.path() + "\\";
  const std::string list = toolDir + "TextFileName.txt";
  struct Case {
    int pos;
    std::string bytes;
  };
  const Case cases[] = {
      {1,
       "D:\\s1\\Mir200\\Envir\\a.txt|E:\\s2\\Mir200\\Envir\\a.txt\r\n"
       "D:\\s1\\Mir200\\Envir\\b.txt|E:\\s2\\Mir200\\Envir\\b.txt\r\n"},
      {2, "D:\\s1|E:\\s2\r\n"},
      {3, ""},
      {0, ""},  // no template chosen
      {4, ""},  // past the end: the chosen template was deleted
      {-1, ""},
  };
  for (const Case& c : cases) {
    WriteBytes(list, "an older, longer list of an earlier pass\r\n");
    WriteToolFileList(toolDir, "D:\\s1", "E:\\s2", c.pos);
    ASSERT_TRUE(FileExists(list)) << c.pos;
    EXPECT_EQ(ReadBytes(list).value_or("<none>"), c.bytes) << c.pos;
  }

  // Each pass takes the lines afresh: a line added, then the first template deleted, so
  // that position 1 holds what was the second.
  AppendTemplateLine(1, "\\Mir200\\c.txt");
  WriteToolFileList(toolDir, "D:\\s1", "E:\\s3", 1);
  EXPECT_EQ(gbk::SplitCrLf(ReadBytes(list).value_or("")).back(), "D:\\s1\\Mir200\\c.txt|E:\\s3\\Mir200\\c.txt");
  RemoveTemplateAt(1);
  WriteToolFileList(toolDir, "D:\\s1", "E:\\s3", 1);
  EXPECT_EQ(ReadBytes(list).value_or(""), "D:\\s1|E:\\s3\r\n");
  WriteToolFileList(toolDir, "D:\\s1", "E:\\s3", 3);
  EXPECT_EQ(ReadBytes(list).value_or("<none>"), "");
}

TEST_F(ToolFilesTest, ABareToolNameKeepsBothFilesInTheCurrentFolder) {
  // A name without a folder gives an empty prefix, so the tool's files are meant for the current
  // folder. The profile functions would put a bare "Config.ini" in the Windows folder instead,
  // which the last check rules out.
  const std::string toolDir = ToolDirOf("工具.exe");
  ASSERT_EQ(toolDir, "");
  AppendTemplate({"一行", {"\\Mir200\\a.txt"}});
  char windowsFolder[MAX_PATH] = {};
  GetWindowsDirectoryA(windowsFolder, sizeof windowsFolder);
  const std::string windowsIni = std::string(windowsFolder) + "\\Config.ini";
  // The tick count makes the value new in each run, so a Config.ini already in the Windows folder
  // cannot match it by chance.
  const std::string marker = "D:\\标记" + std::to_string(GetTickCount());
  char saved[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  WriteToolJobSettings(toolDir, marker);
  WriteToolPassSettings(toolDir, "E:\\s2");
  WriteToolFileList(toolDir, marker, "E:\\s2", 1);
  // The current folder belongs to the whole process. It is restored before the checks, also
  // because Windows does not delete a folder that is some process's current one.
  SetCurrentDirectoryA(saved);

  EXPECT_EQ(IniValue(dir / "Config.ini", "Setup", "SavePath"), marker + "\\");
  EXPECT_EQ(IniValue(dir / "Config.ini", "Slave", "MirServer"), "E:\\s2\\");
  EXPECT_EQ(ReadBytes(dir / "TextFileName.txt").value_or(""), marker + "\\Mir200\\a.txt|E:\\s2\\Mir200\\a.txt\r\n");
  EXPECT_NE(IniValue(windowsIni, "Setup", "SavePath"), marker + "\\");
}

// --- the record files -------------------------------------------------------------

std::string Record(int id, int hum, int mir, int hero) {
  // The first three labels end in a full-width colon and the last in an ASCII one, so reading
  // these numbers back covers both.
  return "ID合并数量：" + std::to_string(id) + "\r\nHum合并数量：" + std::to_string(hum) + "\r\nMir合并数量：" +
         std::to_string(mir) + "\r\nHeroMir合并数量:" + std::to_string(hero) + "\r\n";
}

TEST_F(ToolFilesTest, PassesFailingAndFinishingInEveryOrder) {
  struct Case {
    std::vector<bool> finished;
    std::vector<std::string> names;  // "" for an empty entry
  };
  // A finished pass k is entry k of the result, and failed passes before it are filled with empty
  // entries. With passes 1 and 3 failed the list has 2 entries, "" and "区2"; a failed last pass
  // adds nothing.
  const Case cases[] = {
      {{false, true, false}, {"", "区2"}},
      {{true, false, true}, {"区1", "", "区3"}},
      {{true, true, false}, {"区1", "区2"}},
  };
  for (const Case& c : cases) {
    CurrentMergeResult = std::make_unique<MergeResult>();
    // Filling the list again also sets the statuses back to "副区" after the previous case.
    FillTaskList(dir.path(), 3);
    std::vector<std::string> statuses;
    for (size_t i = 0; i < c.finished.size(); ++i) {
      int k = static_cast<int>(i) + 1;
      statuses.push_back(c.finished[i] ? "完成" : "副区");
      if (!c.finished[i]) continue;
      // The four numbers differ by a factor of ten, so a value stored in the wrong field or under
      // the wrong pass would be noticed.
      WriteBytes(dir / "新记录.txt", Record(k, 10 * k, 100 * k, 1000 * k));
      CollectPassResult(k, dir.path());
    }
    EXPECT_EQ(Statuses(), statuses);
    EXPECT_EQ(ui::GridCell(TaskGrid, 1, 0), "主区");
    const std::vector<ZoneResult>& zones = CurrentMergeResult->zones;
    ASSERT_EQ(zones.size(), c.names.size());
    for (size_t i = 0; i < zones.size(); ++i) {
      // A filled-in entry has to hold zeros, not numbers carried over from another pass.
      int32_t k = c.names[i].empty() ? 0 : static_cast<int32_t>(i) + 1;
      EXPECT_EQ(zones[i].name, c.names[i]);
      EXPECT_EQ(zones[i].id, k);
      EXPECT_EQ(zones[i].hum, 10 * k);
      EXPECT_EQ(zones[i].mir, 100 * k);
      EXPECT_EQ(zones[i].hero, 1000 * k);
    }
  }
}

TEST_F(ToolFilesTest, RenameLogsAreAppendedAsTheyStandAndLeftInPlace) {
  FillTaskList(dir.path(), 2);
  CurrentMergeResult->dupIds = "前";
  WriteBytes(dir / "新记录.txt", Record(1, 2, 3, 4));
  // No account log; the other two without a final line break.
  WriteBytes(dir / "人物名称更改记录.txt", "张三 -> 张三1");
  WriteBytes(dir / "行会名称更改记录.txt", std::string("天下 -> 天下1\r\n\0rest", 20));
  CollectPassResult(1, dir.path());
  EXPECT_EQ(CurrentMergeResult->dupIds, "前");
  EXPECT_EQ(CurrentMergeResult->dupChars, "张三 -> 张三1");
  EXPECT_EQ(CurrentMergeResult->dupGuilds, "天下 -> 天下1\r\n");

  WriteBytes(dir / "帐号更改记录.txt", "abc -> abc1\r\n");
  WriteBytes(dir / "人物名称更改记录.txt", "李四 -> 李四1\r\n");
  CollectPassResult(2, dir.path());
  EXPECT_EQ(CurrentMergeResult->dupIds, "前abc -> abc1\r\n");
  EXPECT_EQ(CurrentMergeResult->dupChars, "张三 -> 张三1李四 -> 李四1\r\n");       // runs on in one line
  EXPECT_EQ(CurrentMergeResult->dupGuilds, "天下 -> 天下1\r\n天下 -> 天下1\r\n");  // read again
  EXPECT_EQ(ReadBytes(dir / "帐号更改记录.txt").value_or(""), "abc -> abc1\r\n");
  EXPECT_TRUE(FileExists(dir / "新记录.txt"));
}

TEST_F(ToolFilesTest, AShortOrMissingRecordFileStillGivesTheZoneItsEntry) {
  FillTaskList(dir.path(), 2);
  // The second line has no line break, yet its 6 has to be read; the two lines that are absent
  // count as 0.
  WriteBytes(dir / "新记录.txt", "ID合并数量：5\r\nHum合并数量：6");
  CollectPassResult(1, dir.path());
  // Without the file, the second zone still gets its name and the status "完成", with 0 for its
  // number.
  DeleteFileA((dir / "新记录.txt").c_str());
  CollectPassResult(2, dir.path());
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"完成", "完成"}));
  const std::vector<ZoneResult>& zones = CurrentMergeResult->zones;
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].name, "区1");
  EXPECT_EQ(zones[0].id, 5);
  EXPECT_EQ(zones[0].hum, 6);
  EXPECT_EQ(zones[0].mir, 0);
  EXPECT_EQ(zones[0].hero, 0);
  EXPECT_EQ(zones[1].name, "区2");
  EXPECT_EQ(zones[1].id, 0);
}

// --- one pass through the stand-in tool -------------------------------------------

std::string Lines(const std::vector<std::string>& lines) {
  // Every item ends in CR LF, the last one too, so records appended to the file begin on a new
  // line; an empty list gives an empty file.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

void MakeZone(const std::string& zone, const std::vector<std::string>& ids, const std::vector<std::string>& hums,
              int mirs, const std::string& text) {
  // The zone folder itself has to exist already, since CreateDirectoryA makes no missing parents.
  // No HeroMir.DB is written, which is why the hero number is 0 in the tests.
  for (const char* sub : {"\\LoginSrv", "\\LoginSrv\\IDDB", "\\DBServer", "\\DBServer\\FDB", "\\Mir200",
                          "\\Mir200\\Envir", "\\Mir200\\GuildBase"})
    CreateDirectoryA((zone + sub).c_str(), nullptr);
  WriteBytes(zone + "\\LoginSrv\\IDDB\\ID.DB", Lines(ids));
  WriteBytes(zone + "\\DBServer\\FDB\\Hum.DB", Lines(hums));
  std::vector<std::string> mir;
  for (int i = 0; i < mirs; ++i) mir.push_back("m" + std::to_string(i));
  WriteBytes(zone + "\\DBServer\\FDB\\Mir.DB", Lines(mir));
  WriteBytes(zone + "\\Mir200\\Envir\\a.txt", text);
}

class StandInPassTest : public ToolFilesTest {
 protected:
  // One pass of a job with one secondary zone, as the merge job will run it.
  void RunPass(const std::string& switches) {
    tool_ = std::make_unique<testing_fake::FakeTool>(switches);
    mainDir_ = dir / "主区";
    const std::string slaveDir = dir / "副 区";
    CreateDirectoryA(mainDir_.c_str(), nullptr);
    CreateDirectoryA(slaveDir.c_str(), nullptr);
    MakeZone(mainDir_, {"abc", "def"}, {"张三"}, 1, "main\r\n");
    MakeZone(slaveDir, {"abc", "xyz", "uvw"}, {"张三", "李四"}, 4, "slave\r\n");
    FillTaskList(mainDir_, 1);
    ui::GridSetCell(TaskGrid, 2, 2, slaveDir);
    ui::SetChecked(CleanCheck, true);
    AppendTemplate({"地图", {"\\Mir200\\Envir\\a.txt"}});
    WriteBytes(mainDir_ + "\\新记录.txt", Record(9, 9, 9, 9));  // an earlier pass's

    const std::string toolDir = ToolDirOf(tool_->exe());
    WriteToolJobSettings(toolDir, mainDir_);
    WriteToolPassSettings(toolDir, slaveDir);
    WriteToolFileList(toolDir, mainDir_, slaveDir, 1);
    ASSERT_TRUE(StartToolHidden(tool_->exe()));
    HWND w = WaitForTopWindow(testing_fake::kToolCaption, 5000);
    ASSERT_NE(w, nullptr);
    DeleteFileA((mainDir_ + "\\新记录.txt").c_str());
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    testing_fake::ToolControls c = testing_fake::ControlsOf(w);
    SendMessageA(c.check, BM_SETCHECK, ui::Checked(CleanCheck) ? 1 : 0, 0);
    testing_fake::ClickStart(c.button);
    ASSERT_EQ(WaitForMergeRound(w, c.button, mainDir_ + "\\" + kRecordFileName), RoundDone);
    CollectPassResult(1, mainDir_);
    EndProcessById(pid);
    ASSERT_EQ(CurrentMergeResult->zones.size(), 1u);
  }
  const ZoneResult& zone() const { return CurrentMergeResult->zones[0]; }

  std::unique_ptr<testing_fake::FakeTool> tool_;
  std::string mainDir_;
};

TEST_F(StandInPassTest, WhatTheToolMergedComesBackAsTheZonesResult) {
  ASSERT_NO_FATAL_FAILURE(RunPass(""));
  EXPECT_EQ(Statuses(), std::vector<std::string>{"完成"});
  // The tool saw the clean-up choice in its box, and "0" in its settings.
  EXPECT_EQ(tool_->Logged("click clean"), std::vector<std::string>{"1 CleanData=0"});
  EXPECT_EQ(zone().name, "区1");
  EXPECT_EQ(zone().id, 3);
  EXPECT_EQ(zone().hum, 2);
  EXPECT_EQ(zone().mir, 4);
  EXPECT_EQ(zone().hero, 0);
  EXPECT_EQ(CurrentMergeResult->dupIds, "abc -> abc1\r\n");
  EXPECT_EQ(CurrentMergeResult->dupChars, "张三 -> 张三1\r\n");
  EXPECT_EQ(CurrentMergeResult->dupGuilds, "");
  // The main zone's two accounts stay in front and the secondary zone's three follow, with its
  // "abc" renamed to "abc1". The renamed one counts as merged, hence 3.
  EXPECT_EQ(ReadBytes(mainDir_ + "\\LoginSrv\\IDDB\\ID.DB").value_or(""), "abc\r\ndef\r\nabc1\r\nxyz\r\nuvw\r\n");
  EXPECT_EQ(ReadBytes(mainDir_ + "\\Mir200\\Envir\\a.txt").value_or(""), "main\r\nslave\r\n");
}

TEST_F(StandInPassTest, AShortRecordFileKeepsWhatItHas) {
  ASSERT_NO_FATAL_FAILURE(RunPass("Record=short\r\n"));
  EXPECT_EQ(Statuses(), std::vector<std::string>{"完成"});
  EXPECT_EQ(zone().name, "区1");
  EXPECT_EQ(zone().id, 3);
  EXPECT_EQ(zone().hum, 2);
  EXPECT_EQ(zone().mir, 0);
  EXPECT_EQ(zone().hero, 0);
  // The rename log is a file of its own and is collected even though the record file breaks off
  // after two lines.
  EXPECT_EQ(CurrentMergeResult->dupIds, "abc -> abc1\r\n");
}

TEST_F(StandInPassTest, ADamagedRecordFileGivesHeldAndEmptyNumbers) {
  ASSERT_NO_FATAL_FAILURE(RunPass("Record=damaged\r\n"));
  EXPECT_EQ(zone().name, "区1");
  EXPECT_EQ(zone().id, 0);           // no digits
  EXPECT_EQ(zone().hum, INT32_MAX);  // beyond the 32-bit range
  EXPECT_EQ(zone().mir, INT32_MIN);
  EXPECT_EQ(zone().hero, 0);  // the label alone, cut short; what follows the NUL is not read
}

}  // namespace
}  // namespace kvt
