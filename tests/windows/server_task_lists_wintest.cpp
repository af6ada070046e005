// The server list and the task list of the main window, driven with real mouse messages,
// real drops and real server folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "support/win_test_support.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PromptRecorder;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Works the server list and the task list as an operator would and compares the grid rows, the
// recorded prompts and the folders on disk. MakeServer builds a server folder, Drop brings it into
// either grid, and a double click in ServerGrid adds that server to TaskGrid as a zone. A double
// click in TaskGrid takes the zone out again. Row 0 of both grids is the header, so a row count of
// 1 means an empty list.
constexpr COLORREF kMainColour = 0x00D8D8;
// A COLORREF is laid out as 0x00BBGGRR: this one is full blue and green, so cyan, while
// kMainColour has red and green at D8, a dark yellow.
constexpr COLORREF kSecondaryColour = 0xFFFF00;

// The defaults describe a complete server, so a test names just the part it changes or leaves out.
struct ServerOptions {
  std::string config = "[GameConf]\r\nGameName=一区\r\n[LoginGate]\r\nGatePort=7000\r\n";
  bool mir200 = true, dbServer = true, loginSrv = true;
};

// A server folder in the classic layout.
std::string MakeServer(const std::string& path, const ServerOptions& o = {}) {
  // Makes one folder level, so the parent has to exist. The result is ignored on purpose of reuse:
  // a path that is there already, or a bare drive such as "R:", still gets its files below.
  CreateDirectoryA(path.c_str(), nullptr);
  WriteBytes(path + "\\Config.ini", o.config);
  if (o.mir200) CreateDirectoryA((path + "\\Mir200").c_str(), nullptr);
  if (o.dbServer) CreateDirectoryA((path + "\\DBServer").c_str(), nullptr);
  if (o.loginSrv) CreateDirectoryA((path + "\\LoginSrv").c_str(), nullptr);
  return path;
}

// Port 7100 differs from the 7000 of the default config, so a row shows which of the two it was
// read from.
std::string Config(const char* name) {
  return std::string("[GameConf]\r\nGameName=") + name + "\r\n[LoginGate]\r\nGatePort=7100\r\n";
}

// True for a file as well as for a folder.
bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Row {
  std::string c0, c1, c2;
  bool operator==(const Row&) const = default;
};
// GoogleTest finds this operator and prints the cells of a row when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << '[' << r.c0 << '|' << r.c1 << '|' << r.c2 << ']';
}

// Starts at row 1 to leave out the header; a list that holds nothing else gives an empty vector.
std::vector<Row> Rows(ui::Control grid) {
  std::vector<Row> rows;
  for (int r = 1; r < ui::GridRowCount(grid); ++r)
    rows.push_back({ui::GridCell(grid, r, 0), ui::GridCell(grid, r, 1), ui::GridCell(grid, r, 2)});
  return rows;
}

// Each test gets a new config folder and main window. The recorder and the temporary folder are
// members, so they exist before SetUp starts the window and outlive TearDown, which stops it.
class ListsTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshConfigDir();
    ASSERT_TRUE(testing_support::StartMainWindow());
  }
  void TearDown() override { testing_support::StopMainWindow(); }

  static HWND Window(ui::Control c) { return ui::ControlWindow(c); }
  static void DoubleClickRow(ui::Control grid, int row) {
    testing_support::DoubleClickAt(Window(grid), testing_support::GridCellPoint(Window(grid), row, 1));
  }
  static void ClickRow(ui::Control grid, int row) {
    testing_support::ClickAt(Window(grid), testing_support::GridCellPoint(Window(grid), row, 1));
  }
  // The fixed point has to lie below the last row, which holds for the lists of up to three
  // servers used here. Longer lists would turn this into a click on a row.
  static void DoubleClickBlank(ui::Control grid) { testing_support::DoubleClickAt(Window(grid), POINT{100, 200}); }
  static void Drop(ui::Control grid, const std::vector<std::string>& paths) {
    testing_support::DropFiles(Window(grid), paths);
  }
  // SendMessageA returns after the click has been handled; the short pump then lets messages
  // posted by the handler run.
  static void Press(ui::Control button) {
    SendMessageA(Window(button), BM_CLICK, 0, 0);
    PumpFor(20);
  }
  // Besides collecting the texts, this checks that every recorded box is an error box: style 16 is
  // MB_ICONERROR with a plain OK button. It does not empty the recorder, so the texts add up over
  // a test unless the test clears them.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : prompts.messages) {
      EXPECT_EQ(m.style, 16u);
      EXPECT_EQ(m.caption, "错误");
      out.push_back(m.text);
    }
    return out;
  }

  PromptRecorder prompts;
  TempDir dir;
};

// A missing GatePort shows the read failure text, while a GameName that is present but empty stays
// empty. Rows one and four share name and port and are both kept, because the path alone decides
// what is a duplicate.
TEST_F(ListsTest, DroppedServersBecomeServerRowsOnce) {
  std::string s1 = MakeServer(dir / "S1");
  std::string noPort = MakeServer(dir / "S2", {.config = "[GameConf]\r\nGameName=二区\r\n"});
  std::string emptyName =
      MakeServer(dir / "S3", {.config = "[GameConf]\r\nGameName=\r\n[LoginGate]\r\nGatePort=1\r\n"});
  std::string mir200IsAFile = MakeServer(dir / "S4", {.mir200 = false});
  // A plain file called Mir200 is enough for the drop to be accepted.
  WriteBytes(mir200IsAFile + "\\Mir200", "");
  Drop(ServerGrid, {s1});
  Drop(ServerGrid, {noPort});
  Drop(ServerGrid, {emptyName});
  Drop(ServerGrid, {mir200IsAFile});
  Drop(ServerGrid, {s1});  // the same path again
  EXPECT_EQ(
      Rows(ServerGrid),
      (std::vector<Row>{
          {"一区", "7000", s1}, {"二区", "读取失败", noPort}, {"", "1", emptyName}, {"一区", "7000", mir200IsAFile}}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"路径已经存在"});
  // CLR_INVALID stands for a cell without a colour of its own; server rows are not coloured like
  // zones.
  EXPECT_EQ(ui::GridBackground(ServerGrid, 1, 0), CLR_INVALID);
}

TEST_F(ListsTest, DropsThatNameNoServerFolderAreRefused) {
  std::string server = MakeServer(dir / "S1");
  std::string noMir200 = MakeServer(dir / "S2", {.mir200 = false});
  // Built by hand because MakeServer writes a Config.ini each time; this folder lacks nothing but
  // that file.
  std::string noConfig = dir / "S3";
  CreateDirectoryA(noConfig.c_str(), nullptr);
  CreateDirectoryA((noConfig + "\\Mir200").c_str(), nullptr);
  std::string aFile = dir / "file.txt";
  WriteBytes(aFile, "x");
  struct Case {
    const char* name;
    std::vector<std::string> paths;
  } cases[] = {{"no Mir200", {noMir200}},
               {"no Config.ini", {noConfig}},
               {"a file", {aFile}},
               {"several folders at once", {server, MakeServer(dir / "S4")}},
               {"a folder that does not exist", {dir / "gone"}}};
  for (ui::Control grid : {ServerGrid, TaskGrid}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Messages() returns everything recorded so far, so each case has to start from an empty
      // recorder.
      prompts.messages.clear();
      Drop(grid, c.paths);
      EXPECT_EQ(Messages(), std::vector<std::string>{"不是有效服务端路径"});
      EXPECT_EQ(ui::GridRowCount(grid), 1);
    }
  }
}

TEST_F(ListsTest, DroppedZonesAreLabelledColouredAndNamedFromTheirConfig) {
  std::string a = MakeServer(dir / "A", {.config = Config("甲区")});
  std::string b = MakeServer(dir / "B", {.config = "[LoginGate]\r\nGatePort=1\r\n"});
  std::string c = MakeServer(dir / "C", {.config = Config("丙区")});
  // One drop per folder, since a drop of several at once is refused.
  for (const auto& p : {a, b, c}) Drop(TaskGrid, {p});
  // The repeated path is refused and leaves the three rows as they were.
  Drop(TaskGrid, {b});
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "甲区", a}, {"副区", "读取失败", b}, {"副区", "丙区", c}}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"路径已经存在"});
  EXPECT_EQ(ui::GridBackground(TaskGrid, 1, 0), kMainColour);
  EXPECT_EQ(ui::GridBackground(TaskGrid, 2, 0), kSecondaryColour);
  EXPECT_EQ(ui::GridBackground(TaskGrid, 3, 0), kSecondaryColour);
  EXPECT_EQ(ui::GridBackground(TaskGrid, 2, 1), CLR_INVALID);  // column 0 only
}

// Windows resolves the three spellings to one folder, yet each gets a row: the duplicate test
// compares the text of the path, with its case and its trailing backslash.
TEST_F(ListsTest, PathsAreComparedAsTheyAreWritten) {
  std::string a = MakeServer(dir / "Srv");
  // Swaps the last three characters, turning "Srv" into "SRV".
  std::string upper = a.substr(0, a.size() - 3) + "SRV";
  std::string trailing = a + "\\";
  for (const auto& p : {a, upper, trailing}) Drop(TaskGrid, {p});
  EXPECT_TRUE(prompts.messages.empty());
  auto rows = Rows(TaskGrid);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].c2, upper);
  EXPECT_EQ(rows[2].c2, trailing);  // kept with its backslash
}

// Without its backslash "R:" means the current folder of that drive, not its root, so the row has
// to keep "R:\" as it was dropped.
TEST_F(ListsTest, ADriveRootKeepsItsBackslashInTheRowAndInItsSubPaths) {
  TempDir root("R:\\");  // tools/test maps R: to a folder of its own
  MakeServer("R:", {.config = Config("根区")});
  Drop(ServerGrid, {"R:\\"});
  Drop(TaskGrid, {"R:\\"});
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(Rows(ServerGrid), (std::vector<Row>{{"根区", "7100", "R:\\"}}));
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "根区", "R:\\"}}));
}

// Each case performs its input on a fresh main window and then compares the whole task list. The
// helpers are static members of the fixture, so the lambdas can call them without capturing
// anything.
TEST_F(ListsTest, DoubleClickOnTheServerListAddsTheCurrentServerAsAZone) {
  struct Case {
    const char* name;
    int servers;
    std::function<void()> input;
    std::vector<int> added;  // server rows that became zones, in order
  } cases[] = {
      {"a data row", 3, [] { DoubleClickRow(ServerGrid, 2); }, {2}},
      {"the header acts on row 1", 3, [] { DoubleClickRow(ServerGrid, 0); }, {1}},
      {"the blank area with no current row", 3, [] { DoubleClickBlank(ServerGrid); }, {}},
      {"the blank area after a click on row 3",
       3,
       [] {
         ClickRow(ServerGrid, 3);
         DoubleClickBlank(ServerGrid);
       },
       {3}},
      {"an empty list",
       0,
       [] {
         DoubleClickRow(ServerGrid, 0);
         DoubleClickBlank(ServerGrid);
       },
       {}},
      {"two servers one after the other",
       3,
       [] {
         DoubleClickRow(ServerGrid, 3);
         DoubleClickRow(ServerGrid, 1);
       },
       {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the main window by hand so that no rows and no current row carry over from the last
    // case. The recorder and the temporary folder stay, so later cases write into the same server
    // folders; the framework's own TearDown stops the last window.
    TearDown();
    SetUp();
    std::vector<std::string> paths;
    for (int i = 1; i <= c.servers; ++i) {
      paths.push_back(
          MakeServer(dir / ("case" + std::to_string(i)), {.config = Config(("区" + std::to_string(i)).c_str())}));
      Drop(ServerGrid, {paths.back()});
    }
    c.input();
    std::vector<Row> expected;
    // The first zone added is the main one. For added = {3, 1} the rows are main zone 区3 with
    // paths[2], then secondary zone 区1 with paths[0].
    for (size_t k = 0; k < c.added.size(); ++k)
      expected.push_back({k == 0 ? "主区" : "副区", "区" + std::to_string(c.added[k]), paths[c.added[k] - 1]});
    EXPECT_EQ(Rows(TaskGrid), expected);
    EXPECT_TRUE(prompts.messages.empty());
    // The double click renames these folders for a moment, so they are checked to have their own
    // names again.
    for (const auto& p : paths)
      EXPECT_TRUE(Exists(p + "\\Mir200") && Exists(p + "\\DBServer") && Exists(p + "\\LoginSrv"));
  }
}

// A double click tries to rename the server's folders to a test name and back, and adds the zone
// only if each rename works. Rows 1 to 3 are a server that passes, one whose LoginSrv cannot take
// its test name, and one without a DBServer.
TEST_F(ListsTest, TheInUseTestRenamesEachFolderAndBackAndRefusesWhenOneCannotBeRenamed) {
  std::string free = MakeServer(dir / "Free", {.config = Config("空闲")});
  std::string blocked = MakeServer(dir / "Blocked");
  // A folder that already bears the test name makes the rename fail, so no other process has to
  // hold a file open.
  CreateDirectoryA((blocked + "\\LoginSrv验证是否在使用").c_str(), nullptr);
  std::string noDb = MakeServer(dir / "NoDb", {.dbServer = false});
  for (const auto& p : {free, blocked, noDb}) Drop(ServerGrid, {p});

  DoubleClickRow(ServerGrid, 1);
  DoubleClickRow(ServerGrid, 1);  // the same server again
  DoubleClickRow(ServerGrid, 2);
  DoubleClickRow(ServerGrid, 3);
  // The first double click adds the zone silently; the repeat and the two refused servers account
  // for the three messages.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"分区已经存在", "请检查文件是否备占用", "请检查文件是否备占用"}));
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "空闲", free}}));
  // Every folder has its own name back, and nothing carries a test name.
  for (const auto& p : {free, blocked, noDb}) {
    EXPECT_TRUE(Exists(p + "\\Mir200")) << p;
    EXPECT_FALSE(Exists(p + "\\Mir200验证是否在使用")) << p;
    EXPECT_FALSE(Exists(p + "\\DBServer验证是否在使用")) << p;
  }
  // Checked for this server alone, since NoDb has no such folder. The leftover LoginSrv test name
  // is the one this test made itself, which is why the loop does not look for it.
  EXPECT_TRUE(Exists(blocked + "\\DBServer"));
  EXPECT_TRUE(Exists(blocked + "\\LoginSrv"));

  // The test runs before the duplicate test: a listed server whose folder is blocked gets the
  // in-use message.
  prompts.messages.clear();
  CreateDirectoryA((free + "\\Mir200验证是否在使用").c_str(), nullptr);
  DoubleClickRow(ServerGrid, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"请检查文件是否备占用"});
}

// Both ways into the task list share one duplicate test by path, but the double click words its
// message differently from a drop.
TEST_F(ListsTest, ADroppedZoneAndTheSameServerDoubleClickedIsListedOnce) {
  std::string s = MakeServer(dir / "S");
  Drop(TaskGrid, {s});
  Drop(ServerGrid, {s});
  DoubleClickRow(ServerGrid, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"分区已经存在"});
  EXPECT_EQ(ui::GridRowCount(TaskGrid), 2);
}

// A zone keeps its label when rows move up, unless it arrives in row 1. There it becomes the main
// zone, whatever its label said before.
TEST_F(ListsTest, RemovingAZoneRelabelsOnlyANewMainZone) {
  std::vector<std::string> zones;
  for (const char* n : {"A", "B", "C"}) {
    zones.push_back(MakeServer(dir / n, {.config = Config(n)}));
    Drop(TaskGrid, {zones.back()});
  }
  ui::GridSetCell(TaskGrid, 3, 0, "完成");  // as a merge leaves it
  DoubleClickRow(TaskGrid, 2);              // a secondary zone: nothing relabelled
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "A", zones[0]}, {"完成", "C", zones[2]}}));
  DoubleClickRow(TaskGrid, 0);  // the header acts on row 1: the main zone goes
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "C", zones[2]}}));
  // The colour has to change together with the label, as C was a secondary zone until now.
  EXPECT_EQ(ui::GridBackground(TaskGrid, 1, 0), kMainColour);
  DoubleClickRow(TaskGrid, 1);  // the only zone
  EXPECT_EQ(ui::GridRowCount(TaskGrid), 1);
  DoubleClickRow(TaskGrid, 0);  // an empty list: nothing
  DoubleClickBlank(TaskGrid);
  // A removed server can be listed again, and the first zone of an emptied list is the main zone
  // once more.
  Drop(TaskGrid, {zones[1]});
  EXPECT_EQ(Rows(TaskGrid), (std::vector<Row>{{"主区", "B", zones[1]}}));
  EXPECT_TRUE(prompts.messages.empty());
}

// Adding rows again after the clearing brings up any text or colour that the cells had kept.
TEST_F(ListsTest, ClearingTheTaskListLeavesTheHeaderAndNoColour) {
  Press(ClearTasksButton);  // empty already
  EXPECT_EQ(ui::GridRowCount(TaskGrid), 1);
  std::string a = MakeServer(dir / "A"), b = MakeServer(dir / "B");
  Drop(TaskGrid, {a});
  Drop(TaskGrid, {b});
  Press(ClearTasksButton);
  EXPECT_EQ(ui::GridRowCount(TaskGrid), 1);
  EXPECT_EQ(ui::GridCell(TaskGrid, 0, 1), "服务器名");
  ui::GridSetRowCount(TaskGrid, 3);  // the rows that come back are blank and uncoloured
  EXPECT_EQ(ui::GridCell(TaskGrid, 1, 0), "");
  EXPECT_EQ(ui::GridBackground(TaskGrid, 1, 0), CLR_INVALID);
  EXPECT_TRUE(prompts.messages.empty());
}

// The button is enabled by a click on a row and disabled again by each deletion, even when a
// current row remains. That is why every deletion here needs its own click first.
TEST_F(ListsTest, TheDeleteButtonFollowsClicksAndDeletesTheCurrentServer) {
  std::vector<std::string> servers;
  for (const char* n : {"A", "B", "C"}) {
    servers.push_back(MakeServer(dir / n, {.config = Config(n)}));
    Drop(ServerGrid, {servers.back()});
  }
  // Dropping servers does not count as a click, so the button is still off with three rows listed.
  EXPECT_FALSE(ui::Enabled(DeleteServerButton));
  testing_support::ClickAt(Window(ServerGrid), POINT{100, 200});  // the blank area
  EXPECT_FALSE(ui::Enabled(DeleteServerButton));
  ClickRow(ServerGrid, 3);
  EXPECT_TRUE(ui::Enabled(DeleteServerButton));
  Press(DeleteServerButton);  // the last row: the row above becomes current
  EXPECT_FALSE(ui::Enabled(DeleteServerButton));
  EXPECT_EQ(ui::GridRowCount(ServerGrid), 3);
  // B, the row above the deleted C, is now the current one.
  EXPECT_EQ(ui::GridCurrentRow(ServerGrid), 2);
  ClickRow(ServerGrid, 1);
  Press(DeleteServerButton);  // row 1: B moves into it and stays current
  EXPECT_EQ(Rows(ServerGrid), (std::vector<Row>{{"B", "7100", servers[1]}}));
  EXPECT_EQ(ui::GridCurrentRow(ServerGrid), 1);
  ClickRow(ServerGrid, 1);
  Press(DeleteServerButton);  // the only row: no current row is left
  EXPECT_EQ(ui::GridRowCount(ServerGrid), 1);
  EXPECT_EQ(ui::GridCurrentRow(ServerGrid), -1);
  EXPECT_FALSE(ui::Enabled(DeleteServerButton));
}

TEST_F(ListsTest, BrowsingForTheToolReplacesThePathOnlyWhenConfirmed) {
  ui::SetText(ToolPathEdit, "C:\\old.exe");
  // No answer is queued for the recorder, which counts as a cancelled dialog.
  Press(BrowseToolButton);  // cancelled
  EXPECT_EQ(ui::Text(ToolPathEdit), "C:\\old.exe");
  prompts.fileAnswers.push_back("D:\\工具\\合区.exe");
  Press(BrowseToolButton);
  EXPECT_EQ(ui::Text(ToolPathEdit), "D:\\工具\\合区.exe");
  // The cancelled dialog is recorded too. The assertion stops the test before the indexing below
  // if none was shown.
  ASSERT_EQ(prompts.fileDialogTitles.size(), 2u);
  EXPECT_EQ(prompts.fileDialogTitles[0], "指定KVT引擎官方合区工具");
  EXPECT_EQ(prompts.fileDialogFilters[0], "可执行文件（*.exe）|*.exe");
}

}  // namespace
}  // namespace kvt
