// The real program started in a folder of its own: its data folder, its settings file and
// its end.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/win_test_support.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::ReadBytes;
using testing_support::RunningProgram;
using testing_support::StartProgramAt;
using testing_support::TempDir;
using testing_support::WindowTextOf;
using testing_support::WriteBytes;

// The state of the main window's controls. Days and level stay text, because the program must show
// even "abc" unchanged.
struct Shown {
  std::string tool, days, level;
  bool clean, backup;
};

// Reads another process's window through its handles, so the program must still be running.
Shown ReadControls(HWND main) {
  // GetDlgItem looks only among the direct children of main. For an id not found there it gives
  // null, and the check box query then yields 0, which reads as unchecked.
  auto item = [&](ui::Control c) { return GetDlgItem(main, c.id); };
  auto checked = [&](ui::Control c) { return SendMessageA(item(c), BM_GETCHECK, 0, 0) == BST_CHECKED; };
  return {WindowTextOf(item(ToolPathEdit)), WindowTextOf(item(MinDaysEdit)), WindowTextOf(item(MinLevelEdit)),
          checked(CleanCheck), checked(BackupCheck)};
}

bool IsFolder(const std::string& path) {
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the
  // comparison below a missing path would pass as a folder.
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The order of the keys matters, since the file is compared byte for byte.
const char kDefaultsWritten[] = "[配置]\r\n工具目录=请选择KVT官方合区工具\r\n清理=0\r\n备份=0\r\n天=90\r\n级=10\r\n";

TEST(Startup, FirstStartMakesTheFoldersShowsTheDefaultsAndWritesThemAtClose) {
  TempDir dir;
  RunningProgram program;
  ASSERT_TRUE(StartProgramAt(dir / "kvt.exe", program));
  EXPECT_TRUE(IsFolder(dir / "Config"));
  EXPECT_TRUE(IsFolder(dir / "Config\\结果"));
  Shown shown = ReadControls(program.mainWindow);
  EXPECT_EQ(shown.tool, "请选择KVT官方合区工具");
  EXPECT_FALSE(shown.clean);
  EXPECT_FALSE(shown.backup);  // checked in the window's design, but the setting rules
  EXPECT_EQ(shown.days, "90");
  EXPECT_EQ(shown.level, "10");
  // Starting makes the folders but not the settings file; that appears only at close.
  EXPECT_FALSE(ReadBytes(dir / "Config\\配置.ini"));

  // Posting returns at once, and the file is read only after the process has ended, when the
  // writing is over.
  PostMessageA(program.mainWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
  EXPECT_EQ(ReadBytes(dir / "Config\\配置.ini").value_or("<none>"), kDefaultsWritten);
}

// Keys already in the file keep their place and get the value shown, so 清理=2 comes back as 清理=0.
// Missing keys are added at the end of the [配置] section in the order tool, clean, backup, days,
// level, and so before a following section such as [尾].
TEST(Startup, SettingsAreShownAsReadAndWrittenBackAtClose) {
  struct Case {
    const char* name;
    const char* before;
    Shown shown;
    const char* after;
  } cases[] = {
      {"clean on, backup on",
       "[配置]\r\n清理=1\r\n备份=1\r\n",
       {"请选择KVT官方合区工具", "90", "10", true, true},
       "[配置]\r\n清理=1\r\n备份=1\r\n工具目录=请选择KVT官方合区工具\r\n天=90\r\n级=10\r\n"},
      {"blanks around the 1",
       "[配置]\r\n清理=  1  \r\n",
       {"请选择KVT官方合区工具", "90", "10", true, false},
       "[配置]\r\n清理=1\r\n工具目录=请选择KVT官方合区工具\r\n备份=0\r\n天=90\r\n级=10\r\n"},
      {"other values are off",
       "[配置]\r\n清理=2\r\n备份=01\r\n",
       {"请选择KVT官方合区工具", "90", "10", false, false},
       "[配置]\r\n清理=0\r\n备份=0\r\n工具目录=请选择KVT官方合区工具\r\n天=90\r\n级=10\r\n"},
      {"true and empty are off",
       "[配置]\r\n清理=true\r\n备份=\r\n",
       {"请选择KVT官方合区工具", "90", "10", false, false},
       "[配置]\r\n清理=0\r\n备份=0\r\n工具目录=请选择KVT官方合区工具\r\n天=90\r\n级=10\r\n"},
      {"empty tool path stays empty",
       "[配置]\r\n工具目录=\r\n目录=\r\n",
       {"", "90", "10", false, false},
       "[配置]\r\n工具目录=\r\n目录=\r\n清理=0\r\n备份=0\r\n天=90\r\n级=10\r\n"},
      {"texts taken as they stand",
       "[配置]\r\n天=abc\r\n级=999\r\n工具目录=D:\\工具\\合区.exe\r\n",
       {"D:\\工具\\合区.exe", "abc", "999", false, false},
       "[配置]\r\n天=abc\r\n级=999\r\n工具目录=D:\\工具\\合区.exe\r\n清理=0\r\n备份=0\r\n"},
      {"foreign keys and sections kept",
       "[其他]\r\nx=1\r\n[配置]\r\n目录=E:\\\r\n外=2\r\n[尾]\r\ny=3\r\n",
       {"请选择KVT官方合区工具", "90", "10", false, false},
       "[其他]\r\nx=1\r\n[配置]\r\n目录=E:\\\r\n外=2\r\n工具目录=请选择KVT官方合区工具\r\n清理=0\r\n备份=0\r\n"
       "天=90\r\n级=10\r\n[尾]\r\ny=3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The settings file must exist before the program starts, so the test makes the folder itself;
    // this also covers a start with Config already there.
    CreateDirectoryA((dir / "Config").c_str(), nullptr);
    WriteBytes(dir / "Config\\配置.ini", c.before);
    RunningProgram program;
    // A failed start leaves no window to read, and ASSERT leaves the whole test, so the remaining
    // cases are not run.
    ASSERT_TRUE(StartProgramAt(dir / "kvt.exe", program));
    Shown shown = ReadControls(program.mainWindow);
    EXPECT_EQ(shown.tool, c.shown.tool);
    EXPECT_EQ(shown.days, c.shown.days);
    EXPECT_EQ(shown.level, c.shown.level);
    EXPECT_EQ(shown.clean, c.shown.clean);
    EXPECT_EQ(shown.backup, c.shown.backup);
    PostMessageA(program.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(dir / "Config\\配置.ini").value_or("<none>"), c.after);
  }
}

TEST(Startup, EveryWayOfClosingWritesTheSettingsAndEndsWithZero) {
  struct Case {
    const char* name;
    // Gets both windows because Esc goes to the control being edited, the other ways to the main
    // window.
    void (*close)(HWND main, HWND focus);
  } cases[] = {
      {"close box", [](HWND main, HWND) { PostMessageA(main, WM_CLOSE, 0, 0); }},
      {"system menu or Alt+F4", [](HWND main, HWND) { PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Esc in a control", [](HWND, HWND focus) { PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
      {"Windows shutting down",
       [](HWND main, HWND) {
         // Sent rather than posted, as Windows itself waits for an answer to this message. The
         // time limit keeps a hung program from blocking the test; the answer is ignored, since
         // the exit code and the file decide.
         DWORD_PTR answer = 0;
         SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunningProgram program;
    ASSERT_TRUE(StartProgramAt(dir / "kvt.exe", program));
    HWND days = GetDlgItem(program.mainWindow, MinDaysEdit.id);
    // Changes a value after loading, so that 天=30 in the file can only come from the control at
    // close, not from the default 90. The message must be sent, not posted: the text is then in
    // place before closing begins, and the system carries the string into the other process.
    SendMessageA(days, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("30"));
    c.close(program.mainWindow, days);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(dir / "Config\\配置.ini").value_or("<none>"),
              "[配置]\r\n工具目录=请选择KVT官方合区工具\r\n清理=0\r\n备份=0\r\n天=30\r\n级=10\r\n");
  }
}

// In a drive root the folder and the file name are already parted by the root's own backslash, so
// this checks in the real program that the data lands in R:\Config.
TEST(Startup, AProgramInADriveRootKeepsItsDataInThatRootsConfigFolder) {
  TempDir root("R:\\");  // tools/test maps R: to a folder of its own
  RunningProgram program;
  ASSERT_TRUE(StartProgramAt("R:\\kvt.exe", program));
  EXPECT_TRUE(IsFolder("R:\\Config"));
  EXPECT_TRUE(IsFolder("R:\\Config\\结果"));
  PostMessageA(program.mainWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
  EXPECT_EQ(ReadBytes("R:\\Config\\配置.ini").value_or("<none>"), kDefaultsWritten);
}

TEST(Startup, TheMainWindowOpensCentredOnTheScreen) {
  // The expected position holds for this screen size only, so any other stops the test before the
  // program starts.
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  TempDir dir;
  RunningProgram program;
  ASSERT_TRUE(StartProgramAt(dir / "kvt.exe", program));
  RECT r{};
  GetWindowRect(program.mainWindow, &r);
  // Half of what the window leaves free on the full screen: (1024 - 550) / 2 = 237 across and (768
  // - 650) / 2 = 59 down.
  EXPECT_EQ(r.left, 237);
  EXPECT_EQ(r.top, 59);
  EXPECT_EQ(r.right - r.left, 550);
  EXPECT_EQ(r.bottom - r.top, 650);
  PostMessageA(program.mainWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace kvt
