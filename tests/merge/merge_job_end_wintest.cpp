// The real program closed while a merge runs: in the middle of a pass, in the middle of the
// backup and while the job shows its early-stop message. Each time the program must end at
// once with exit code 0 and its settings written, the job stop where it stands (no further
// zone, no archive, no tool ended) and the worker be gone before the exit routines run,
// that is well inside the runtime's 5 s grace for workers.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/grid_model.h"
#include "support/win_test_support.h"
#include "tooldriver/fake_tool.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_fake::FakeTool;
using testing_support::ReadBytes;
using testing_support::RunningProgram;
using testing_support::TempDir;
using testing_support::WriteBytes;

// A server folder the stand-in can merge; `dataBytes` of records in Hum.DB make its backup slow.
std::string MakeServer(const std::string& path, const std::string& name, size_t dataBytes) {
  for (const char* sub :
       {"", "\\LoginSrv", "\\LoginSrv\\IDDB", "\\DBServer", "\\DBServer\\FDB", "\\Mir200", "\\Mir200\\GuildBase"})
    CreateDirectoryA((path + sub).c_str(), nullptr);
  WriteBytes(path + "\\Config.ini", "[GameConf]\r\nGameName=" + name + "\r\n[LoginGate]\r\nGatePort=7000\r\n");
  WriteBytes(path + "\\LoginSrv\\IDDB\\ID.DB", "号" + name + "\r\n");
  std::string hums = "人" + name + "\r\n";
  uint32_t seed = 12345;
  while (hums.size() < dataBytes) {
    seed = seed * 1103515245u + 12345u;
    hums += "人" + std::to_string(seed % 1000003) + "," + std::to_string(seed >> 7) + "\r\n";
  }
  WriteBytes(path + "\\DBServer\\FDB\\Hum.DB", hums);
  return path;
}

// The server list the program loads at its start, as a search would have left it.
std::string ServerListCache(const std::vector<std::pair<std::string, std::string>>& servers) {
  grid::Model m = grid::MakeModel(grid::Layout{{{"服务器名", 255, grid::Align::Left},
                                                {"登录端口", 60, grid::Align::Center},
                                                {"游戏路径", 195, grid::Align::Left}},
                                               20});
  grid::SetRowCount(m, static_cast<int>(servers.size()) + 1);
  for (size_t i = 0; i < servers.size(); ++i) {
    grid::SetCellText(m, static_cast<int>(i) + 1, 0, servers[i].first);
    grid::SetCellText(m, static_cast<int>(i) + 1, 1, "7000");
    grid::SetCellText(m, static_cast<int>(i) + 1, 2, servers[i].second);
  }
  return grid::Save(m);
}

HWND ControlOf(HWND main, ui::Control group, ui::Control c) { return GetDlgItem(GetDlgItem(main, group.id), c.id); }

bool IsRunning(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!p) return false;
  bool running = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
  CloseHandle(p);
  return running;
}

bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
    if (pred()) return true;
  return pred();
}

struct EndCase {
  const char* what;
  const char* toolSwitches;
  bool backup;
  size_t mainZoneBytes;
  // The moment to close MainWindow, seen from outside.
  std::function<bool(const FakeTool&, const std::string& configDir, DWORD programPid)> moment;
  int toolStarts;    // how many instances the job started in all
  int toolsRunning;  // how many of them still run after the end
};

bool HasEntries(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do any = any || (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..");
  while (FindNextFileA(find, &found));
  FindClose(find);
  return any;
}

HWND TopWindowOf(DWORD pid, const char* caption) { return testing_support::WaitForProcessWindow(pid, caption, 0); }

TEST(MergeJobEnd, ClosingTheMainWindowMidMergeEndsTheProgramAtOnce) {
  const EndCase cases[] = {
      {"while the tool merges the first of two zones", "PassTime=60000\r\n", false, 1000,
       [](const FakeTool& tool, const std::string&, DWORD) { return !tool.Logged("click clean").empty(); }, 1, 1},
      {"while the backup zips the main zone", "", true, 96u << 20,
       [](const FakeTool&, const std::string& config, DWORD) { return HasEntries(config + "Bak\\"); }, 0, 0},
      {"while the early-stop message is shown", "NoWindow=1\r\n", false, 1000,
       [](const FakeTool&, const std::string&, DWORD pid) { return TopWindowOf(pid, "错误") != nullptr; }, 1, 1},
      {"while ResultWindow is open", "", false, 1000,
       [](const FakeTool&, const std::string&, DWORD pid) { return TopWindowOf(pid, "合区结果") != nullptr; }, 2, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FakeTool tool(c.toolSwitches);
    const std::string config = dir / "Config\\";
    CreateDirectoryA(config.c_str(), nullptr);
    std::vector<std::pair<std::string, std::string>> servers = {
        {"主服", MakeServer(dir / "主", "主服", c.mainZoneBytes)},
        {"一区", MakeServer(dir / "一", "一区", 1000)},
        {"二区", MakeServer(dir / "二", "二区", 1000)},
    };
    WriteBytes(config + "本地版本列表缓存.data", ServerListCache(servers));
    WriteBytes(config + "配置.ini", "[配置]\r\n工具目录=" + tool.exe() + "\r\n备份=" + (c.backup ? "1" : "0") + "\r\n");

    RunningProgram program;
    ASSERT_TRUE(testing_support::StartProgramAt(dir / "kvt.exe", program));
    HWND main = program.mainWindow;
    HWND servers_ = ControlOf(main, ServerGroup, ServerGrid);
    for (int row = 1; row <= 3; ++row) testing_support::DoubleClickAt(servers_, POINT{10, row * 21 + 10});
    PostMessageA(GetDlgItem(main, StartMergeButton.id), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return c.moment(tool, config, program.process.dwProcessId); }, 60000))
        << "the merge never got there";

    const DWORD closed = GetTickCount();
    if (TopWindowOf(program.process.dwProcessId, "合区结果")) {
      // MainWindow is disabled under the dialog: only Windows ending the session closes it.
      DWORD_PTR answer = 0;
      SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    } else {
      PostMessageA(main, WM_CLOSE, 0, 0);
    }
    ASSERT_EQ(program.WaitForExit(15000), std::optional<DWORD>(0));
    EXPECT_LT(GetTickCount() - closed, 4000u) << "the job did not stop: the runtime waited out its grace";
    EXPECT_NE(ReadBytes(config + "配置.ini").value_or("").find("工具目录=" + tool.exe() + "\r\n"), std::string::npos);

    Sleep(500);
    EXPECT_EQ(static_cast<int>(tool.Pids().size()), c.toolStarts) << "a further pass ran";
    int running = 0;
    for (DWORD pid : tool.Pids()) running += IsRunning(pid) ? 1 : 0;
    EXPECT_EQ(running, c.toolsRunning) << "the job ended a tool it had started, or left one it should have ended";
    EXPECT_FALSE(HasEntries(config + "Bak\\")) << "an archive or its temporary file was left";
  }
}

}  // namespace
}  // namespace kvt
