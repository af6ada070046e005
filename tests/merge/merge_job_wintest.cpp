// The merge job end to end, in this process with the real main window and the stand-in
// tool: zones dropped on the task list, the job started by a mouse click on "开始合区", the
// tool's files at every pass, the statuses and the progress, the merged data, ResultWindow
// and the saved report, the backups; then every way a pass or a job can end.
#include <windows.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "merge/backup.h"
#include "platform/controls.h"
#include "platform/gbk_text.h"
#include "platform/runtime.h"
#include "platform/threads.h"
#include "platform/zip_readers_win.h"
#include "support/win_test_support.h"
#include "templates/templates.h"
#include "tooldriver/fake_tool.h"
#include "tooldriver/tool_process.h"
#include "tooldriver/window_automation.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_fake::FakeTool;
using testing_fake::JumpingTicks;
using testing_support::PromptRecorder;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Lines = std::vector<std::string>;

constexpr ui::Control kLocked[] = {ClearTasksButton, ServerGrid,       TaskGrid,         SearchServersButton,
                                   ToolPathEdit,     BrowseToolButton, StartMergeButton, CleanCheck,
                                   MinDaysEdit,      MinLevelEdit,     BackupCheck};

const char kMainName[] = "主服";
const char* const kZoneNames[] = {"一区", "二区", "三区"};

// A server folder with what the stand-in merges, every line marked with the zone's name.
// The account "共用" and the character "同名" stand in every zone, so each pass renames them.
std::string MakeZone(const std::string& path, const std::string& name) {
  for (const char* sub : {"", "\\LoginSrv", "\\LoginSrv\\IDDB", "\\DBServer", "\\DBServer\\FDB", "\\Mir200",
                          "\\Mir200\\Envir", "\\Mir200\\GuildBase"})
    CreateDirectoryA((path + sub).c_str(), nullptr);
  WriteBytes(path + "\\Config.ini", "[GameConf]\r\nGameName=" + name + "\r\n[LoginGate]\r\nGatePort=7000\r\n");
  WriteBytes(path + "\\LoginSrv\\IDDB\\ID.DB", "号" + name + "\r\n共用\r\n");
  WriteBytes(path + "\\DBServer\\FDB\\Hum.DB", "人" + name + "\r\n同名\r\n");
  WriteBytes(path + "\\DBServer\\FDB\\Mir.DB", "物" + name + "\r\n");
  WriteBytes(path + "\\DBServer\\FDB\\HeroMir.DB", "英" + name + "\r\n");
  WriteBytes(path + "\\Mir200\\GuildBase\\GuildList.txt", "会" + name + "\r\n");
  WriteBytes(path + "\\Mir200\\Envir\\地图.txt", "图" + name + "\r\n");
  WriteBytes(path + "\\Mir200\\Envir\\物品.txt", "品" + name + "\r\n");
  return path;
}

// The file's non-empty lines.
Lines FileLines(const std::string& path) {
  Lines out;
  for (const std::string& line : gbk::SplitCrLf(ReadBytes(path).value_or("")))
    if (!line.empty()) out.push_back(line);
  return out;
}

// The tool's Config.ini of a pass, as its sections and keys stand in the file.
Lines ToolSettingsOfPass(const std::string& mainDir, const std::string& slaveDir) {
  Lines lines = {"[Setup]", "SavePath=" + mainDir + "\\", "CleanData=0", "MinDay=90", "MinLevel=10", "Replace=1"};
  auto zone = [&](const char* section, const std::string& dir, const std::string& server) {
    lines.push_back(std::string("[") + section + "]");
    lines.push_back("MirServer=" + server);
    lines.push_back("ID=" + dir + "\\LoginSrv\\IDDB\\ID.DB");
    lines.push_back("Hum=" + dir + "\\DBServer\\FDB\\Hum.DB");
    lines.push_back("Mir=" + dir + "\\DBServer\\FDB\\Mir.DB");
    lines.push_back("HeroMir=" + dir + "\\DBServer\\FDB\\HeroMir.DB");
    lines.push_back("Guild=" + dir + "\\Mir200\\GuildBase\\");
    lines.push_back("Shop=" + dir + "\\Mir200\\Envir\\UserData\\Shop.dat");
    lines.push_back("ShopItem=" + dir + "\\Mir200\\Envir\\UserData\\ShopItem.dat");
    lines.push_back("!Setup=" + dir + "\\Mir200\\!Setup.txt");
  };
  zone("Master", mainDir, mainDir);
  zone("Slave", slaveDir, slaveDir + "\\");
  return lines;
}

// The archives in the folder, in the order of the counter before ".zip".
Lines ArchivesByCounter(const std::string& folder) {
  Lines names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "*.zip").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.substr(a.size() - 5) < b.substr(b.size() - 5); });
  return names;
}

using Row = std::vector<std::string>;

struct ResultShown {
  std::vector<Row> rows;
  std::string ids, chars, guilds;
  bool mainWindowEnabled = true;
};

class MergeJobTest : public testing::Test {
 protected:
  void SetUp() override {
    config_ = testing_support::FreshConfigDir();
    WriteBytes(config_ + "地图.mm", "\\Mir200\\Envir\\地图.txt\r\n\\Mir200\\Envir\\物品.txt");
    WriteBytes(config_ + "物品.mm", "\\Mir200\\Envir\\物品.txt");
    ASSERT_TRUE(testing_support::StartMainWindow());
  }
  void TearDown() override {
    EndJob();
    testing_support::StopMainWindow();
  }

  // The main zone and `secondaries` zones, dropped one by one on the task list.
  void AddZones(int secondaries) {
    mainDir_ = MakeZone(dir_ / "主 区", kMainName);
    Drop(mainDir_);
    for (int k = 0; k < secondaries; ++k) {
      slaveDirs_.push_back(MakeZone(dir_ / ("副区" + std::to_string(k + 1)), kZoneNames[k]));
      Drop(slaveDirs_.back());
    }
    ASSERT_EQ(ui::GridRowCount(TaskGrid), secondaries + 2);
  }
  static void Drop(const std::string& folder) { testing_support::DropFiles(ui::ControlWindow(TaskGrid), {folder}); }
  void UseTool(const std::string& switches = "") {
    tool_ = std::make_unique<FakeTool>(switches);
    ui::SetText(ToolPathEdit, tool_->exe());
  }
  static void ChooseTemplate(const std::string& name) {
    for (int i = 0; i < ui::ComboCount(TemplateCombo); ++i)
      if (ui::ComboItem(TemplateCombo, i) == name) ui::ComboSelect(TemplateCombo, i);
  }

  static void ClickStart() {
    HWND button = ui::ControlWindow(StartMergeButton);
    testing_support::ClickAt(button, POINT{10, 10});
  }
  static bool JobRunning() { return !ui::WaitForAllWorkers(1); }
  // Closes ResultWindow if the job has opened it, and waits for the job to end.
  static void EndJob() {
    for (int i = 0; i < 600 && JobRunning(); ++i) {
      if (HWND result = ui::WindowHandle(ResultWindow)) PostMessageA(result, WM_CLOSE, 0, 0);
      PumpFor(50);
    }
    ASSERT_FALSE(JobRunning());
  }

  ResultShown AwaitResultWindow() {
    ResultShown shown;
    if (!PumpUntil([] { return ui::IsOpen(ResultWindow) || !JobRunning(); }, 60000) || !ui::IsOpen(ResultWindow)) {
      ADD_FAILURE() << "no ResultWindow";
      return shown;
    }
    for (int r = 0; r < ui::ListRowCount(DbChangesList); ++r) {
      Row row;
      for (int c = 0; c < 6; ++c) row.push_back(ui::ListCell(DbChangesList, r, c));
      shown.rows.push_back(row);
    }
    shown.ids = ui::Text(DupIdsEdit);
    shown.chars = ui::Text(DupCharsEdit);
    shown.guilds = ui::Text(DupGuildsEdit);
    shown.mainWindowEnabled = IsWindowEnabled(ui::WindowHandle(MainWindow)) != FALSE;
    return shown;
  }
  static void SaveReport() { SendMessageA(ui::ControlWindow(SaveResultButton), BM_CLICK, 0, 0); }

  static Lines Statuses() {
    Lines out;
    for (int r = 2; r < ui::GridRowCount(TaskGrid); ++r) out.push_back(ui::GridCell(TaskGrid, r, 0));
    return out;
  }
  static std::vector<bool> LockedStates() {
    std::vector<bool> out;
    for (ui::Control c : kLocked) out.push_back(ui::Enabled(c));
    return out;
  }
  int Clicks() const { return static_cast<int>(tool_->Logged("click clean").size()); }
  int Starts() const { return static_cast<int>(tool_->Pids().size()); }
  std::string Record() const { return mainDir_ + "\\新记录.txt"; }
  std::string Seen(int pass, const char* name) const {
    return tool_->folder() + "seen" + std::to_string(pass) + "." + name;
  }

  // Lets the wait that pass k is in run out its limit at once: the clock jumps on until the
  // pass has left the wait. `inWait` tells when pass k is surely inside it.
  void RunOutWait(int k, const std::function<bool()>& inWait, const std::function<bool()>& left) {
    ASSERT_TRUE(PumpUntil([&] { return Starts() >= k && inWait(); }, 60000))
        << "pass " << k << " never waited: " << Starts() << " starts, " << Clicks() << " clicks";
    for (int i = 0; i < 150 && !left(); ++i) {
      JumpingTicks::Jump(600000);
      PumpFor(100);
    }
    ASSERT_TRUE(left()) << "pass " << k << " did not leave its wait";
  }
  // The round of pass k, entered after its click; or, for a tool without a button, once
  // the record file that pass k-1 left has been deleted.
  void RunOutRound(int k, bool clicked = true) {
    RunOutWait(
        k, [&] { return clicked ? Clicks() >= k : !testing_support::ReadBytes(Record()).has_value(); },
        [&] { return ui::GridCell(TaskGrid, k + 1, 0) != "合区中"; });
  }

  std::string config_;
  PromptRecorder prompts_;
  TempDir dir_;
  std::unique_ptr<FakeTool> tool_;
  std::string mainDir_;
  Lines slaveDirs_;
  JumpingTicks ticks_;
};

// --- the two checks of the click ------------------------------------------------------

TEST_F(MergeJobTest, AClickThatFailsACheckShowsOneMessageAndLocksNothing) {
  struct Case {
    const char* what;
    int secondaries;
    bool realTool;
    const char* message;
  } cases[] = {
      {"no zone, no tool", -1, false, "合区任务最少两个区"},
      {"the main zone alone, with a tool", 0, true, "合区任务最少两个区"},
      {"two zones, the tool path as it first stands", 1, false, "合区工具不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::GridReset(TaskGrid);
    ui::GridSetRowCount(TaskGrid, 1);
    slaveDirs_.clear();
    if (c.secondaries >= 0) {
      ASSERT_NO_FATAL_FAILURE(AddZones(c.secondaries));
    }
    ui::SetText(ToolPathEdit, "请选择KVT官方合区工具");
    if (c.realTool) UseTool();
    prompts_.messages.clear();
    ClickStart();
    PumpFor(300);
    ASSERT_EQ(prompts_.Messages().size(), 1u);
    EXPECT_EQ(prompts_.Messages()[0].text, c.message);
    EXPECT_EQ(prompts_.Messages()[0].style, 16u);
    EXPECT_EQ(prompts_.Messages()[0].caption, "错误");
    EXPECT_EQ(LockedStates(), std::vector<bool>(11, true));
    EXPECT_FALSE(JobRunning());
  }
}

// --- the whole road -------------------------------------------------------------------

TEST_F(MergeJobTest, TwoZonesMergedEndToEndWithTheirFilesResultAndReport) {
  ASSERT_NO_FATAL_FAILURE(AddZones(2));
  UseTool();
  ChooseTemplate("地图");
  ui::SetChecked(CleanCheck, true);
  ui::SetChecked(BackupCheck, false);
  ClickStart();
  PumpFor(50);
  EXPECT_EQ(LockedStates(), std::vector<bool>(11, false));
  EXPECT_TRUE(ui::Enabled(TemplateCombo));
  EXPECT_TRUE(ui::Enabled(TemplateSettingsButton));

  ResultShown shown = AwaitResultWindow();
  EXPECT_FALSE(shown.mainWindowEnabled);
  EXPECT_EQ(LockedStates(), std::vector<bool>(11, true));  // given back before the window opened
  EXPECT_EQ(Statuses(), (Lines{"完成", "完成"}));
  EXPECT_EQ(ui::GridCell(TaskGrid, 1, 0), "主区");
  EXPECT_EQ(ui::ProgressMax(MergeProgress), 2);
  EXPECT_EQ(ui::ProgressPos(MergeProgress), 2);

  // What the tool found at each click: its two files for that pass, the clean-up box set.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::string& slave = slaveDirs_[pass - 1];
    EXPECT_EQ(FileLines(Seen(pass, "Config.ini")), ToolSettingsOfPass(mainDir_, slave));
    EXPECT_EQ(ReadBytes(Seen(pass, "TextFileName.txt")).value_or("<none>"),
              mainDir_ + "\\Mir200\\Envir\\地图.txt|" + slave + "\\Mir200\\Envir\\地图.txt\r\n" + mainDir_ +
                  "\\Mir200\\Envir\\物品.txt|" + slave + "\\Mir200\\Envir\\物品.txt\r\n");
  }
  EXPECT_EQ(tool_->Logged("click clean"), (Lines{"1 CleanData=0", "1 CleanData=0"}));
  EXPECT_EQ(tool_->Logged("show"), (Lines{"0", "0"}));
  // Both instances were ended after their pass.
  for (DWORD pid : tool_->Pids()) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    EXPECT_TRUE(!p || WaitForSingleObject(p, 0) == WAIT_OBJECT_0) << pid;
    if (p) CloseHandle(p);
  }

  // The merged data in the main zone.
  EXPECT_EQ(ReadBytes(mainDir_ + "\\LoginSrv\\IDDB\\ID.DB").value_or(""),
            "号主服\r\n共用\r\n号一区\r\n共用1\r\n号二区\r\n共用11\r\n");
  EXPECT_EQ(ReadBytes(mainDir_ + "\\Mir200\\Envir\\地图.txt").value_or(""), "图主服\r\n图一区\r\n图二区\r\n");

  const std::string ids = "共用 -> 共用1\r\n共用 -> 共用11\r\n";
  const std::string chars = "同名 -> 同名1\r\n同名 -> 同名11\r\n";
  EXPECT_EQ(shown.rows, (std::vector<Row>{{"主服", "一区", "2", "1", "1", "2"}, {"主服", "二区", "2", "1", "1", "2"}}));
  EXPECT_EQ(shown.ids, ids);
  EXPECT_EQ(shown.chars, chars);
  EXPECT_EQ(shown.guilds, "");

  SaveReport();
  EndJob();
  EXPECT_EQ(ReadBytes(config_ + "结果\\主服合区结果.txt").value_or("<none>"),
            "主服  →  一区  →  Hum:2 Mir:1 Hero:1 Id:2\r\n主服  →  二区  →  Hum:2 Mir:1 Hero:1 Id:2\r\n"
            "\r\n\r\n\r\n" +
                ids + "\r\n\r\n\r\n" + chars + "\r\n\r\n\r\n");
  EXPECT_TRUE(prompts_.Messages().empty());
}

// Three zones with the backup on: one archive per pass, each holding the main zone as it
// stood before that pass, named with the counter of the job.
TEST_F(MergeJobTest, ThreeZonesWithBackupsGiveOneArchivePerPass) {
  ASSERT_NO_FATAL_FAILURE(AddZones(3));
  UseTool();
  ui::SetChecked(BackupCheck, true);
  ClickStart();
  ResultShown shown = AwaitResultWindow();
  EXPECT_EQ(Statuses(), (Lines{"完成", "完成", "完成"}));
  EXPECT_EQ(shown.rows.size(), 3u);
  // No template chosen: every pass had an empty file list.
  for (int pass = 1; pass <= 3; ++pass) EXPECT_EQ(ReadBytes(Seen(pass, "TextFileName.txt")).value_or("<none>"), "");
  EndJob();

  Lines archives = ArchivesByCounter(config_ + "Bak\\");
  ASSERT_EQ(archives.size(), 3u);
  std::string hums = "人主服\r\n同名\r\n";
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    const std::string& name = archives[pass - 1];
    // "主服_" + 14 digits of the local time + the counter of the job + ".zip"
    ASSERT_EQ(name.size(), std::string("主服_").size() + 14 + 1 + 4) << name;
    EXPECT_EQ(name.substr(0, std::string("主服_").size()), "主服_");
    EXPECT_EQ(name.substr(name.size() - 5), std::to_string(pass - 1) + ".zip");
    std::optional<zip_readers::Report> report = zip_readers::CheckArchive(config_ + "Bak\\" + name);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->python, "ok");
    auto hum = std::find_if(report->entries.begin(), report->entries.end(),
                            [](const zip_readers::ListedEntry& e) { return e.name == "DBServer/FDB/Hum.DB"; });
    ASSERT_NE(hum, report->entries.end());
    EXPECT_EQ(hum->crc, crc32(0, reinterpret_cast<const Bytef*>(hums.data()), static_cast<uInt>(hums.size())));
    hums += "人" + std::string(kZoneNames[pass - 1]) + "\r\n同名" + std::string(pass, '1') + "\r\n";
  }
  EXPECT_FALSE(testing_support::ReadBytes(config_ + "临时\\Config.ini").has_value());
}

// --- how a pass or a job ends -----------------------------------------------------------

struct EndCase {
  const char* what;
  const char* switches;  // of the stand-in
  int secondaries;
  // The pass whose wait the clock runs out, how to tell it waits, and how to tell it left.
  int runOutPass;  // 0: none; -1: every pass
  enum Wait { ForTheRound, ForTheRoundWithoutClick, ForTheWindow } wait;
  Lines statuses;
  int progress;
  std::vector<Row> rows;  // of ResultWindow; none when `message` ends the job early
  const char* message;    // nullptr: none, and ResultWindow opens
};

const Row kEmptyEntry{"主服", "", "0", "0", "0", "0"};
Row Entry(const char* zone) { return {"主服", zone, "2", "1", "1", "2"}; }

// clang-format off
const EndCase kEndCases[] = {
    {"the second of three passes times out", "[Pass2]\r\nNeverEnable=1\r\n", 3, 2, EndCase::ForTheRound,
     {"完成", "失败", "完成"}, 3, {Entry("一区"), kEmptyEntry, Entry("三区")}, nullptr},
    {"every pass times out", "NeverEnable=1\r\n", 2, -1, EndCase::ForTheRound,
     {"失败", "失败"}, 2, {}, nullptr},
    {"a window without a start button", "[Pass2]\r\nNoButton=1\r\n", 3, 2, EndCase::ForTheRoundWithoutClick,
     {"完成", "失败", "完成"}, 3, {Entry("一区"), kEmptyEntry, Entry("三区")}, nullptr},
    {"no window in the second of three passes", "[Pass2]\r\nNoWindow=1\r\n", 3, 2, EndCase::ForTheWindow,
     {"完成", "合区中", "副区"}, 1, {}, "合区失败，等待工具启动失败"},
    {"the window closed during the second pass", "[Pass2]\r\nClose=during\r\nPassTime=600\r\n", 3, 0,
     EndCase::ForTheRound, {"完成", "合区中", "副区"}, 1, {}, "合区失败，工具异常结束"},
};
// clang-format on

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class MergeJobEndTest : public MergeJobTest, public testing::WithParamInterface<EndCase> {};

TEST_P(MergeJobEndTest, StatusesProgressResultAndControlsAsThePassEnded) {
  const EndCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(AddZones(c.secondaries));
  UseTool(c.switches);
  ClickStart();
  for (int k = 1; k <= c.secondaries; ++k) {
    if (c.runOutPass != k && c.runOutPass != -1) continue;
    if (c.wait != EndCase::ForTheWindow)
      ASSERT_NO_FATAL_FAILURE(RunOutRound(k, c.wait == EndCase::ForTheRound));
    else
      ASSERT_NO_FATAL_FAILURE(RunOutWait(
          k, [] { return true; }, [&] { return !prompts_.Messages().empty(); }));
  }
  if (c.message) {
    ASSERT_TRUE(PumpUntil([&] { return !JobRunning(); }, 60000));
    EXPECT_FALSE(ui::IsOpen(ResultWindow));
    ASSERT_EQ(prompts_.Messages().size(), 1u);
    EXPECT_EQ(prompts_.Messages()[0].text, c.message);
    EXPECT_EQ(prompts_.Messages()[0].style, 16u);
    EXPECT_EQ(prompts_.Messages()[0].caption, "错误");
  } else {
    EXPECT_EQ(AwaitResultWindow().rows, c.rows);
    EndJob();
    EXPECT_TRUE(prompts_.Messages().empty());
  }
  EXPECT_EQ(Statuses(), c.statuses);
  EXPECT_EQ(ui::ProgressMax(MergeProgress), c.secondaries);
  EXPECT_EQ(ui::ProgressPos(MergeProgress), c.progress);
  EXPECT_EQ(LockedStates(), std::vector<bool>(11, true));
}

INSTANTIATE_TEST_SUITE_P(Modes, MergeJobEndTest, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// An earlier pass's record file that cannot be deleted would read as this pass's end:
// the pass fails without a click, and the tool is ended.
TEST_F(MergeJobTest, ARecordFileThatCannotBeDeletedFailsThePassWithoutAClick) {
  ASSERT_NO_FATAL_FAILURE(AddZones(1));
  UseTool();
  WriteBytes(Record(), "ID合并数量：9\r\n");
  HANDLE held = CreateFileA(Record().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ClickStart();
  ResultShown shown = AwaitResultWindow();
  CloseHandle(held);
  EXPECT_EQ(Statuses(), Lines{"失败"});
  EXPECT_TRUE(shown.rows.empty());
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(ui::ProgressPos(MergeProgress), 1);
  ASSERT_EQ(tool_->Pids().size(), 1u);
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, tool_->Pids()[0]);
  EXPECT_TRUE(!p || WaitForSingleObject(p, 0) == WAIT_OBJECT_0);
  if (p) CloseHandle(p);
}

// Any window with the caption counts: one that was there before the pass is driven, and its
// process is the one ended.
TEST_F(MergeJobTest, AToolRunningBeforeThePassIsDrivenAndEnded) {
  ASSERT_NO_FATAL_FAILURE(AddZones(1));
  UseTool("[Pass2]\r\nNoWindow=1\r\nLifetime=20000\r\n");
  ASSERT_TRUE(StartToolHidden(tool_->exe()));
  ASSERT_NE(WaitForTopWindow(testing_fake::kToolCaption, 5000), nullptr);
  const DWORD before = tool_->Pids()[0];
  ClickStart();
  AwaitResultWindow();
  EXPECT_EQ(Statuses(), Lines{"完成"});
  EXPECT_EQ(Clicks(), 1);
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, before);
  EXPECT_TRUE(!p || WaitForSingleObject(p, 0) == WAIT_OBJECT_0) << "the instance found was not ended";
  if (p) CloseHandle(p);
}

// --- one job after another -------------------------------------------------------------

TEST_F(MergeJobTest, ASecondJobStartsAfreshAndTheReportHoldsBothRuns) {
  ASSERT_NO_FATAL_FAILURE(AddZones(2));
  UseTool("PassTime=1500\r\n[Pass2]\r\nNeverEnable=1\r\n");  // time to look while a pass runs
  ui::SetChecked(BackupCheck, true);
  ClickStart();
  ASSERT_NO_FATAL_FAILURE(RunOutRound(2));
  ResultShown first = AwaitResultWindow();
  EXPECT_EQ(first.rows, (std::vector<Row>{Entry("一区")}));
  SaveReport();
  EndJob();
  ASSERT_EQ(Statuses(), (Lines{"完成", "失败"}));

  // The second job: while its first pass runs, the second zone still shows what the first
  // job left and the progress has started again from 0.
  ClickStart();
  ASSERT_TRUE(PumpUntil([&] { return Clicks() >= 3; }, 30000));
  EXPECT_EQ(Statuses(), (Lines{"合区中", "失败"}));
  EXPECT_EQ(ui::ProgressPos(MergeProgress), 0);
  ResultShown second = AwaitResultWindow();
  EXPECT_EQ(Statuses(), (Lines{"完成", "完成"}));
  EXPECT_EQ(second.rows, (std::vector<Row>{Entry("一区"), Entry("二区")}));
  SaveReport();
  EndJob();

  // Each job's archives count from 0.
  Lines archives = ArchivesByCounter(config_ + "Bak\\");
  ASSERT_GE(archives.size(), 2u);
  EXPECT_EQ(archives.back().substr(archives.back().size() - 5), "1.zip");
  const std::string report = ReadBytes(config_ + "结果\\主服合区结果.txt").value_or("");
  EXPECT_EQ(report.find("主服  →  一区  →  Hum:2 Mir:1 Hero:1 Id:2\r\n\r\n\r\n\r\n"), 0u) << report;
  EXPECT_NE(report.find("Id:2\r\n主服  →  二区  →  Hum:2 Mir:1 Hero:1 Id:2\r\n\r\n\r\n\r\n"), std::string::npos)
      << report;
}

// --- the templates while a job runs --------------------------------------------------------

// The job keeps the position chosen when it started; each pass takes the lines that stand
// at that position then.
TEST_F(MergeJobTest, TheTemplatePositionIsKeptAndItsLinesAreReadAtEveryPass) {
  ASSERT_NO_FATAL_FAILURE(AddZones(3));
  UseTool("PassTime=2500\r\n");  // time to change the templates while a pass runs
  ChooseTemplate("地图");
  ASSERT_EQ(ui::ComboSelected(TemplateCombo), 0);
  ClickStart();

  ASSERT_TRUE(PumpUntil([&] { return Clicks() >= 1; }, 30000));
  ChooseTemplate("物品");  // a new choice, for the next job
  AppendTemplateLine(1, "\\Mir200\\Envir\\新.txt");
  ASSERT_TRUE(PumpUntil([&] { return Clicks() >= 2; }, 30000));
  RemoveTemplateAt(1);  // "物品" now stands at the job's position
  ASSERT_TRUE(PumpUntil([&] { return Clicks() >= 3; }, 30000));
  AwaitResultWindow();
  EndJob();

  auto listed = [&](int pass) {
    Lines files;
    for (const std::string& line : FileLines(Seen(pass, "TextFileName.txt")))
      files.push_back(line.substr(mainDir_.size(), line.find('|') - mainDir_.size()));
    return files;
  };
  EXPECT_EQ(listed(1), (Lines{"\\Mir200\\Envir\\地图.txt", "\\Mir200\\Envir\\物品.txt"}));
  EXPECT_EQ(listed(2), (Lines{"\\Mir200\\Envir\\地图.txt", "\\Mir200\\Envir\\物品.txt", "\\Mir200\\Envir\\新.txt"}));
  EXPECT_EQ(listed(3), (Lines{"\\Mir200\\Envir\\物品.txt"}));
}

}  // namespace
}  // namespace kvt
