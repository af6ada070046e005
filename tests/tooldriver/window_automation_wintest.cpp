// Starting, finding, driving and awaiting the outside merge tool, against the real
// windows of the stand-in tool in a process of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/win_test_support.h"
#include "tooldriver/fake_tool.h"
#include "tooldriver/tool_process.h"
#include "tooldriver/window_automation.h"

namespace kvt {
namespace {

using testing_fake::ClickStart;
using testing_fake::ControlsOf;
using testing_fake::FakeTool;
using testing_fake::kToolCaption;
using testing_fake::ScriptedTicks;
using testing_support::PromptRecorder;
using testing_support::PumpUntil;
using testing_support::TempDir;

bool FileExists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct TitleSearch {
  std::string text;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchTitle(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TitleSearch*>(lp);
  char title[512] = {};
  GetWindowTextA(h, title, sizeof title);
  if (std::string(title).find(s->text) != std::string::npos) s->found.push_back(h);
  return TRUE;
}

// The top-level windows whose title holds the text, in the order EnumWindows gives them.
std::vector<HWND> WindowsTitled(const std::string& text) {
  TitleSearch s{text, {}};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Starts the tool as the merge job does and waits for its window.
HWND StartAndFind(const FakeTool& tool) {
  if (!StartToolHidden(tool.exe())) {
    ADD_FAILURE() << "the tool did not start";
    return nullptr;
  }
  HWND w = WaitForTopWindow(kToolCaption, 5000);
  EXPECT_NE(w, nullptr) << "no tool window";
  return w;
}

// Where the stand-in writes its record files: the main zone of its Config.ini.
struct MainZone {
  TempDir dir;
  explicit MainZone(const FakeTool& tool) {
    testing_support::WriteBytes(tool.folder() + "Config.ini", "[Setup]\r\nSavePath=" + dir.path() + "\\\r\n");
  }
  std::string record() const { return dir / "新记录.txt"; }
};

// --- starting and ending the tool ---------------------------------------------------

TEST(ToolProcessTest, StartsHiddenInTheCurrentFolderAndEndsWithExitCodeZero) {
  FakeTool tool;
  TempDir elsewhere;
  char saved[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.path().c_str()));
  // The path holds a blank, as ToolPathEdit may hold it.
  bool started = StartToolHidden(tool.exe());
  SetCurrentDirectoryA(saved);
  ASSERT_TRUE(started);

  HWND w = WaitForTopWindow(kToolCaption, 5000);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));  // hidden, and found all the same
  EXPECT_EQ(tool.Logged("cwd"), std::vector<std::string>{elsewhere.path()});
  EXPECT_EQ(tool.Logged("cmdline"), std::vector<std::string>{"\"" + tool.exe() + "\""});
  EXPECT_EQ(tool.Logged("show"), std::vector<std::string>{"0"});  // SW_HIDE

  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  ASSERT_EQ(tool.Pids(), std::vector<DWORD>{pid});
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(EndProcessById(pid));
  // Gone by the time the call returns, window and all.
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process);
  EXPECT_TRUE(WindowsTitled(kToolCaption).empty());
}

// Unquoted, "<dir>\\合区 工具\\合区工具.exe" would start "<dir>\\合区.exe" with the rest as its
// arguments, had such a file been there.
TEST(ToolProcessTest, APathWithABlankStartsExactlyThatFileNotOneAtTheShorterName) {
  FakeTool tool;
  std::string parent = tool.folder().substr(0, tool.folder().size() - std::string("合区 工具\\").size());
  ASSERT_TRUE(CopyFileA((testing_support::TestBinFolder() + "\\fake_merge_tool.exe").c_str(),
                        (parent + "合区.exe").c_str(), FALSE));
  testing_support::WriteBytes(parent + "fake_tool.ini", "[Fake]\r\nNoWindow=1\r\nLifetime=3000\r\n");

  ASSERT_TRUE(StartToolHidden(tool.exe()));
  EXPECT_NE(WaitForTopWindow(kToolCaption, 5000), nullptr);
  EXPECT_EQ(tool.Pids().size(), 1u);
  EXPECT_FALSE(testing_support::ReadBytes(parent + "fake_tool.log").has_value()) << "the decoy was started";
  for (DWORD pid : tool.Pids()) EndProcessById(pid);
}

TEST(ToolProcessTest, AMissingProgramOrProcessIsReportedAsFailure) {
  TempDir dir;
  EXPECT_FALSE(StartToolHidden(dir / "没有.exe"));
  EXPECT_FALSE(EndProcessById(0));
}

// --- waiting for the tool's window ------------------------------------------------

TEST(WaitForTopWindowTest, AWindowThereAtTheFirstAttemptIsReturnedWithoutDelay) {
  FakeTool tool;
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  ScriptedTicks ticks(1000, {0}, 0);
  EXPECT_EQ(WaitForTopWindow(kToolCaption, 5000), w);
  EXPECT_EQ(ScriptedTicks::reads(), 2);  // the start and one timeout test: one attempt
}

TEST(WaitForTopWindowTest, TheTimeoutIsTestedBeforeEveryAttempt) {
  FakeTool tool;
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  struct Case {
    int32_t timeout;
    std::vector<uint32_t> ticks;
    bool found;
  };
  const Case cases[] = {
      {0, {0}, false},  // no attempt at all, though the window is there
      {-1, {0}, false},
      {5000, {0, 4999}, true},   // the last attempt begins just before the limit
      {5000, {0, 5000}, false},  // at the limit, no attempt
  };
  for (const Case& c : cases) {
    ScriptedTicks ticks(0xFFFFFFF0u, c.ticks, 0);
    EXPECT_EQ(WaitForTopWindow(kToolCaption, c.timeout), c.found ? w : nullptr) << c.timeout;
  }
}

TEST(WaitForTopWindowTest, AWindowShownLateIsAwaitedUntilTheTimeout) {
  FakeTool tool("ShowDelay=3500\r\n");
  ASSERT_TRUE(StartToolHidden(tool.exe()));
  {
    // 5,000 ms run out in five polls, across a counter that wraps, before the window shows.
    ScriptedTicks ticks(0xFFFFF000u, {0}, 1000);
    EXPECT_EQ(WaitForTopWindow(kToolCaption, 5000), nullptr);
    EXPECT_EQ(ScriptedTicks::reads(), 6);
  }
  EXPECT_TRUE(WindowsTitled(kToolCaption).empty());
  HWND w = WaitForTopWindow(kToolCaption, 5000);
  EXPECT_NE(w, nullptr);
  EXPECT_EQ(WindowsTitled(kToolCaption), std::vector<HWND>{w});
}

TEST(WaitForTopWindowTest, AToolThatShowsNoWindowGivesNone) {
  FakeTool tool("NoWindow=1\r\n");
  ASSERT_TRUE(StartToolHidden(tool.exe()));
  ScriptedTicks ticks(0, {0}, 700);
  EXPECT_EQ(WaitForTopWindow(kToolCaption, 5000), nullptr);
  // It runs, without a window.
  ASSERT_EQ(tool.Pids().size(), 1u);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, tool.Pids()[0]);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(process);
}

// --- finding windows --------------------------------------------------------------

TEST(FindTopWindowTest, OfTwoWindowsWithTheCaptionTheFirstEnumeratedIsTaken) {
  FakeTool tool("TwoWindows=1\r\n");
  ASSERT_TRUE(StartToolHidden(tool.exe()));
  ASSERT_TRUE(PumpUntil([] { return WindowsTitled(kToolCaption).size() == 2; }));
  std::vector<HWND> both = WindowsTitled(kToolCaption);
  EXPECT_EQ(FindTopWindow(kToolCaption), both[0]);
  EXPECT_EQ(FindTopWindow("[2015-03-06] 测试版"), both[0]);
  EXPECT_EQ(FindTopWindow("kelvatron"), nullptr);  // letter case counts

  WindowList list;
  int n = ListTopWindows(list);
  EXPECT_EQ(n, static_cast<int>(list.size()));
  std::vector<HWND> listed;
  for (const WindowEntry& e : list) {
    if (e.handle == both[0] || e.handle == both[1]) {
      EXPECT_EQ(e.title, "Kelvatron 数据合区工具 [2015-03-06] 测试版");
      listed.push_back(e.handle);
    }
  }
  EXPECT_EQ(listed, both);
}

TEST(FindTopWindowTest, ATextNamingAnExistingWindowByNumberGivesThatWindow) {
  FakeTool tool;
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  HWND button = ControlsOf(w).button;
  ASSERT_NE(button, nullptr);
  std::string number = std::to_string(reinterpret_cast<uintptr_t>(button));
  // A child window, whatever its title.
  EXPECT_EQ(FindTopWindow(number), button);
  EXPECT_EQ(FindTopWindow("  " + number + " 号"), button);
  EXPECT_EQ(FindTopWindow("＋" + number), button);  // full-width forms count too
}

TEST(FindTopWindowTest, ANumberNamingNoWindowIsSearchedAsTitleText) {
  ASSERT_FALSE(IsWindow(reinterpret_cast<HWND>(7)));
  FakeTool tool("Caption=7 号合区工具\r\n");
  ASSERT_TRUE(StartToolHidden(tool.exe()));
  HWND w = WaitForTopWindow("7 号合区工具", 5000);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(WindowsTitled("7 号合区工具"), std::vector<HWND>{w});
  EXPECT_EQ(FindTopWindow("号合区"), w);
  // A title is searched at character starts only: "号" is 0xBA 0xC5 and "合" 0xBA 0xCF,
  // so the bytes 0xC5 0xBA straddle two characters.
  EXPECT_EQ(FindTopWindow("\xC5\xBA"), nullptr);
}

TEST(GetWindowTitleTest, TheTitleAsGbkBytes) {
  FakeTool tool;
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowTitle(w), "Kelvatron 数据合区工具 [2015-03-06] 测试版");
  EXPECT_EQ(GetWindowTitle(ControlsOf(w).button), "开始合并");
  HWND untitled = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindowTitle(untitled), "");
  DestroyWindow(untitled);
  EXPECT_EQ(GetWindowTitle(untitled), "");  // gone
}

TEST(FindChildWindowTest, OnlyDirectChildrenAreSearched) {
  FakeTool tool;
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  testing_fake::ToolControls c = ControlsOf(w);
  ASSERT_NE(c.group, nullptr);
  EXPECT_NE(c.check, nullptr);
  EXPECT_NE(c.button, nullptr);
  EXPECT_EQ(GetParent(c.check), c.group);
  EXPECT_EQ(FindChildWindow(w, nullptr, "TCheckBox", "清理"), nullptr);      // inside the group box
  EXPECT_EQ(FindChildWindow(w, c.group, "TGroupBox", "基本设置"), nullptr);  // none after it
  EXPECT_EQ(FindChildWindow(w, nullptr, "TButton", "开始"), nullptr);        // the whole caption
  EXPECT_EQ(FindChildWindow(w, nullptr, "BUTTON", "开始合并"), nullptr);
}

// --- the delay ----------------------------------------------------------------------

TEST(DelayWithMessagesTest, WaitsTheIntervalAndAnswersMessagesMeanwhile) {
  HWND target = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  std::atomic<bool> delaying{true};
  std::atomic<bool> answered{false};
  std::atomic<bool> answeredWhileDelaying{false};
  // A message sent from another thread is answered only when this thread handles its
  // messages: inside the delay, not after it.
  std::thread sender([&] {
    Sleep(50);
    SendMessageA(target, WM_NULL, 0, 0);
    answeredWhileDelaying = delaying.load();
    answered = true;
  });
  DWORD start = GetTickCount();
  EXPECT_TRUE(DelayWithMessages(200));
  DWORD took = GetTickCount() - start;
  delaying = false;
  PumpUntil([&] { return answered.load(); });  // a delay that left it waiting fails, not hangs
  sender.join();
  DestroyWindow(target);
  EXPECT_TRUE(answeredWhileDelaying);
  EXPECT_GE(took, 180u);
  EXPECT_LT(took, 2000u);
}

// --- waiting for the end of a pass --------------------------------------------------

TEST(WaitForMergeRoundTest, DoneWhenTheButtonIsEnabledAndTheRecordFileIsThere) {
  FakeTool tool;
  MainZone zone(tool);
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  testing_fake::ToolControls c = ControlsOf(w);
  SendMessageA(c.check, BM_SETCHECK, 1, 0);
  ClickStart(c.button);
  PromptRecorder prompts;
  EXPECT_EQ(WaitForMergeRound(w, c.button, zone.record()), RoundDone);
  EXPECT_TRUE(FileExists(zone.record()));
  EXPECT_TRUE(IsWindowEnabled(c.button));
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(tool.Logged("click clean"), std::vector<std::string>{"1 CleanData="});
}

void ExpectToolGoneMessage(const PromptRecorder& prompts) {
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "合区失败，工具异常结束");
  EXPECT_EQ(prompts.messages[0].style, 16u);
  EXPECT_EQ(prompts.messages[0].caption, "错误");
}

TEST(WaitForMergeRoundTest, TheToolWindowClosingDuringThePassIsAnAbnormalEnd) {
  FakeTool tool("Close=during\r\n");
  MainZone zone(tool);
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  HWND button = ControlsOf(w).button;
  ClickStart(button);
  PromptRecorder prompts;
  EXPECT_EQ(WaitForMergeRound(w, button, zone.record()), ToolGone);
  ExpectToolGoneMessage(prompts);
  EXPECT_FALSE(FileExists(zone.record()));
}

TEST(WaitForMergeRoundTest, AToolThatFinishedAndClosedBetweenTwoPollsIsGoneNotDone) {
  FakeTool tool("Close=after\r\n");
  MainZone zone(tool);
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  ClickStart(ControlsOf(w).button);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(w) && FileExists(zone.record()); }));
  // An enabled button that outlives the tool's window: the window is tested first.
  HWND enabled = CreateWindowExA(0, "BUTTON", "开始合并", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindowEnabled(enabled));
  PromptRecorder prompts;
  EXPECT_EQ(WaitForMergeRound(w, enabled, zone.record()), ToolGone);
  DestroyWindow(enabled);
  ExpectToolGoneMessage(prompts);
}

TEST(WaitForMergeRoundTest, HalfAnEndIsNoEnd) {
  struct Case {
    const char* what;
    std::string switches;
    bool buttonEnabledAfterPass;
    bool recordAfterPass;
  };
  const Case cases[] = {
      {"button never enabled again", "NeverEnable=1\r\n", false, true},
      {"enabled without the record file", "Record=none\r\n", true, false},
  };
  for (const Case& c : cases) {
    FakeTool tool(c.switches);
    MainZone zone(tool);
    HWND w = StartAndFind(tool);
    ASSERT_NE(w, nullptr);
    HWND button = ControlsOf(w).button;
    ClickStart(button);
    // The pass is over as far as the tool goes.
    ASSERT_TRUE(PumpUntil([&] { return tool.Logged("click clean").size() == 1; })) << c.what;
    ASSERT_TRUE(PumpUntil([&] {
      return (IsWindowEnabled(button) != FALSE) == c.buttonEnabledAfterPass &&
             FileExists(zone.record()) == c.recordAfterPass && FileExists(zone.dir / "帐号更改记录.txt");
    })) << c.what;
    PromptRecorder prompts;
    ScriptedTicks ticks(0, {0}, 150000);
    EXPECT_EQ(WaitForMergeRound(w, button, zone.record()), RoundTimedOut) << c.what;
    EXPECT_EQ(ScriptedTicks::reads(), 5) << c.what;  // polls until 600,000 ms had passed
    EXPECT_TRUE(prompts.messages.empty()) << c.what;
  }
}

TEST(WaitForMergeRoundTest, AStartButtonOfZeroNeverCountsAsEnabled) {
  FakeTool tool;
  MainZone zone(tool);
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  testing_support::WriteBytes(zone.record(), "ID合并数量：1\r\n");
  PromptRecorder prompts;
  {
    ScriptedTicks ticks(0, {0}, 300000);
    EXPECT_EQ(WaitForMergeRound(w, nullptr, zone.record()), RoundTimedOut);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  ASSERT_TRUE(EndProcessById(pid));
  EXPECT_EQ(WaitForMergeRound(w, nullptr, zone.record()), ToolGone);
  EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST(WaitForMergeRoundTest, TheLimitHoldsWhenTheCounterPassesTwoToThe31OrWraps) {
  FakeTool tool("NeverEnable=1\r\n");
  MainZone zone(tool);
  HWND w = StartAndFind(tool);
  ASSERT_NE(w, nullptr);
  HWND button = ControlsOf(w).button;
  PromptRecorder prompts;
  for (uint32_t base : {0xFFFFFF00u, 0x7FFFFF00u, 0u}) {
    ScriptedTicks ticks(base, {0, 1000, 599999, 600000}, 1000);
    EXPECT_EQ(WaitForMergeRound(w, button, zone.record()), RoundTimedOut) << base;
    EXPECT_EQ(ScriptedTicks::reads(), 4) << base;  // neither early nor late
  }
  EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace kvt
