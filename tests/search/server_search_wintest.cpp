// The server search, driven through SearchWindow over real folder trees, with the real
// search thread, the real server list and its cache file.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/startup.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "search/server_search.h"
#include "support/win_test_support.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PromptRecorder;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

constexpr char kCache[] = "本地版本列表缓存.data";

// The two values the search is expected to show for a server: GameName as its zone and GatePort as
// its port.
std::string ConfigText(const std::string& name, const std::string& port) {
  return "[GameConf]\r\nGameName=" + name + "\r\n[LoginGate]\r\nGatePort=" + port + "\r\n";
}

// Makes one level, so the parent must exist. The result is ignored, which lets MakeServer also
// fill a folder that is already there.
void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

// A server folder as the search knows one: Config.ini and Mir200\M2Server.exe.
std::string MakeServer(const std::string& path, const std::string& config = ConfigText("一区", "7000")) {
  MakeFolder(path);
  WriteBytes(path + "\\Config.ini", config);
  MakeFolder(path + "\\Mir200");
  WriteBytes(path + "\\Mir200\\M2Server.exe", "MZ");
  return path;
}

struct Row {
  std::string zone, port, path;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << '[' << r.zone << '|' << r.port << '|' << r.path << ']';
}

// Row 0 is skipped, so a grid of one row is an empty list, and the tests that wait for a row count
// of 4 wait for three servers.
std::vector<Row> ServerRows() {
  std::vector<Row> rows;
  for (int r = 1; r < ui::GridRowCount(ServerGrid); ++r)
    rows.push_back({ui::GridCell(ServerGrid, r, 0), ui::GridCell(ServerGrid, r, 1), ui::GridCell(ServerGrid, r, 2)});
  return rows;
}

HWND Window(ui::Control c) { return ui::ControlWindow(c); }

// The operator's click, carried out before this returns (no messages are handled after it).
void Press(ui::Control button) { SendMessageA(Window(button), BM_CLICK, 0, 0); }

// A walk hands each row it finds to this thread and waits until it is in the list. Pumping
// messages until the list is long enough cannot catch a walk in the middle: a fast walk can
// keep the message loop busy with its hand-overs until it has ended. Here `act` runs right
// after the hand-over that makes the list `rows` long (header row included) has been
// answered, so the walk is certainly still under way when `act` begins.
struct HandOverHook {
  int rows;
  const std::function<void()>* act;
  bool ran = false;
};

LRESULT CALLBACK HandOverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  auto* hook = reinterpret_cast<HandOverHook*>(data);
  if (!hook->ran && InSendMessage() && ui::GridRowCount(ServerGrid) >= hook->rows) {
    hook->ran = true;
    ReplyMessage(result);  // the walk goes on while `act` runs
    (*hook->act)();
  }
  return result;
}

bool AtHandOverOfRow(int rows, const std::function<void()>& act) {
  HandOverHook hook{rows, &act};
  HWND main = ui::WindowHandle(MainWindow);
  SetWindowSubclass(main, HandOverProc, 1, reinterpret_cast<DWORD_PTR>(&hook));
  PumpUntil([&] { return hook.ran; });
  RemoveWindowSubclass(main, HandOverProc, 1);
  return hook.ran;
}

// Esc as the window's message loop sees it, carried out before this returns.
void PressEsc(ui::Control in) {
  MSG key{Window(in), WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
  IsDialogMessageA(ui::WindowHandle(SearchWindow), &key);
}

// The wait handles messages meanwhile, which the search needs: its thread has this thread carry
// out the changes to the windows.
bool SearchWindowGone(DWORD ms = 10000) {
  return PumpUntil([] { return !ui::IsOpen(SearchWindow); }, ms);
}

// The fixture starts the main window on a fresh configuration folder. A test acts through
// InSearchWindow and then compares the grid, the settings file and the cache. TearDown comes
// before the members are destroyed, so no search is still walking the tree when dir goes.
class SearchTest : public testing::Test {
 protected:
  void SetUp() override {
    config = testing_support::FreshConfigDir();
    ASSERT_TRUE(testing_support::StartMainWindow());
  }
  void TearDown() override {
    // A test that failed halfway may leave a search running, and it has to end before the main
    // window does.
    StopSearch();
    testing_support::StopMainWindow();
  }

  // Opens SearchWindow as the main window's button does and runs `inside` once it is up;
  // returns when the window has closed.
  void InSearchWindow(const std::function<void()>& inside) {
    bool ran = false;
    // Press does not return until SearchWindow has closed, so the work is posted first and runs in
    // the message loop that keeps the window open. For the same reason the closure may hold
    // references to locals of this method.
    ui::PostToThisThread([&] {
      PumpUntil([] { return ui::IsOpen(SearchWindow); });
      inside();
      ran = true;
      // Also reached when an ASSERT in `inside` fails, since that leaves only the lambda. Without
      // closing the window here, Press below would not return.
      if (ui::IsOpen(SearchWindow)) {
        StopSearch();
        ui::CloseFromCode(SearchWindow);
      }
    });
    Press(SearchServersButton);
    ASSERT_TRUE(ran);
  }

  // Searches `folder` in a new SearchWindow until the search closes the window itself.
  void SearchToTheEnd(const std::string& folder) {
    InSearchWindow([&] {
      ui::SetText(SearchPathEdit, folder);
      Press(SearchButton);
      EXPECT_TRUE(SearchWindowGone()) << "the search did not end by itself";
    });
  }

  // The rows the next start-up loads from the cache.
  std::vector<Row> RowsAtNextStart() {
    testing_support::StopMainWindow();
    EXPECT_TRUE(testing_support::StartMainWindow());
    return ServerRows();
  }

  std::string SettingsFile() const { return config + "配置.ini"; }
  // The default tells a key that is missing from one that was written empty.
  std::string SearchSetting() const { return sys::ProfileRead(SettingsFile(), "配置", "目录", "<missing>"); }

  // File names are appended to it directly, so it has to end with a backslash.
  std::string config;
  PromptRecorder prompts;
  TempDir dir;
};

TEST_F(SearchTest, FindsEveryServerFolderBelowTheGivenOneInnerFirst) {
  const std::string& root = dir.path();
  MakeServer(root);  // the searched folder is never a result itself
  struct Part {
    const char* name;
    std::function<std::vector<Row>(const std::string& path)> make;  // the rows it must give
  } parts[] = {
      {"A",
       [](const std::string& p) {
         MakeServer(p, ConfigText("一区", "7000"));
         MakeServer(p + "\\inner", ConfigText("二区", "7100"));
         // The inner server comes first although the outer folder is met first: a folder's own row
         // follows those from below it.
         return std::vector<Row>{{"二区", "7100", p + "\\inner"}, {"一区", "7000", p}};
       }},
      {"config only",
       [](const std::string& p) {
         MakeFolder(p);
         WriteBytes(p + "\\Config.ini", ConfigText("x", "1"));
         MakeFolder(p + "\\Mir200");
         return std::vector<Row>{};
       }},
      {"program only",
       [](const std::string& p) {
         MakeServer(p);
         DeleteFileA((p + "\\Config.ini").c_str());
         return std::vector<Row>{};
       }},
      {".hidden",
       [](const std::string& p) {
         // Both servers are complete, so the leading dot alone must keep out the folder and
         // everything below it.
         MakeServer(p);
         MakeServer(p + "\\below");
         return std::vector<Row>{};
       }},
      {"values missing",
       [](const std::string& p) {
         MakeServer(p, "[GameConf]\r\nGameName=三区\r\n");
         MakeServer(p + "\\empty", "");
         // A value that cannot be read does not drop the server; the column shows this text
         // instead. With an empty Config.ini both columns do.
         return std::vector<Row>{{"读取失败", "读取失败", p + "\\empty"}, {"三区", "读取失败", p}};
       }},
      {"服务端",
       [](const std::string& p) {
         MakeFolder(p);
         MakeServer(p + "\\四区 乗", ConfigText("四区", "7400"));
         return std::vector<Row>{{"四区", "7400", p + "\\四区 乗"}};
       }},
      {"deep",
       [](const std::string& p) {
         std::string at = p;
         std::vector<Row> rows;
         // Servers stand at levels 20 and 40, and each goes to the front of the rows because the
         // deeper one is expected first. The 40 names add 151 characters to the path, 9 of three
         // and 31 of four, which matters because the ANSI file functions normally stop at
         // MAX_PATH, 260.
         for (int level = 1; level <= 40; ++level) {
           at += "\\d" + std::to_string(level);
           if (level % 20 == 0) {
             MakeServer(at, ConfigText("深" + std::to_string(level), "1"));
             rows.insert(rows.begin(), Row{"深" + std::to_string(level), "1", at});
           } else {
             MakeFolder(at);
           }
         }
         return rows;
       }},
  };
  std::map<std::string, std::vector<Row>> expectedOf;
  for (const Part& part : parts) expectedOf[part.name] = part.make(dir / part.name);
  // Siblings come in the order the file system lists them.
  std::vector<Row> expected;
  // The listing also holds names that are not among the parts, such as the root's own Mir200. For
  // those the map yields an empty list, so they add no rows.
  for (const std::string& name : sys::ListFolder(root + "\\*.*", true))
    for (const Row& row : expectedOf[name]) expected.push_back(row);

  // An old row that has to be gone afterwards, which shows that a search starts from an empty
  // list.
  ui::GridSetRowCount(ServerGrid, 2);
  ui::GridSetCell(ServerGrid, 1, 0, "before the search");
  SearchToTheEnd(root + "\\");
  EXPECT_EQ(ServerRows(), expected);
  EXPECT_EQ(RowsAtNextStart(), expected);
}

TEST_F(SearchTest, ATypedFolderGetsItsBackslashWhileTheSettingKeepsItAsTyped) {
  // The last character's trail byte is '\': no folder end, so one is added.
  std::string typed = dir / "服务端乗";
  MakeFolder(typed);
  std::string server = MakeServer(typed + "\\一区");
  InSearchWindow([&] {
    ui::SetText(SearchPathEdit, typed);
    // No messages are handled between the two clicks, so the search thread cannot get far before
    // the stop.
    Press(SearchButton);
    // Stopped before the walk's first entry: the thread still sets the edit first.
    Press(SearchButton);
    EXPECT_EQ(ui::Text(SearchPathEdit), typed + "\\");
    EXPECT_EQ(ui::Text(SearchStatusLabel), "");
    EXPECT_EQ(SearchDir, typed);
    EXPECT_EQ(SearchSetting(), typed);
    EXPECT_EQ(ServerRows(), std::vector<Row>{});

    // The edit now differs from the remembered folder.
    Press(SearchButton);
    // The first search put the backslash into the edit but remembered the folder without it, so
    // the second one sees a change and stores the new text.
    EXPECT_EQ(SearchDir, typed + "\\");
    EXPECT_EQ(SearchSetting(), typed + "\\");
    EXPECT_TRUE(SearchWindowGone());
  });
  EXPECT_EQ(ServerRows(), (std::vector<Row>{{"一区", "7000", server}}));
}

TEST_F(SearchTest, TheSettingIsWrittenOnlyWhenTheFolderChanged) {
  std::string missing = dir / "不存在";
  std::string settings = "[配置]\r\n目录=" + missing + "\r\n级=10\r\n";
  // The settings are read at start-up, so the file is written while the main window is down.
  testing_support::StopMainWindow();
  WriteBytes(SettingsFile(), settings);
  ASSERT_TRUE(testing_support::StartMainWindow());
  // Saves a cache with two blank rows. If the search did not replace it, the next start would load
  // those rows and the last check would fail.
  ui::GridSetRowCount(ServerGrid, 3);
  ui::GridSave(ServerGrid, config + kCache);

  // A folder that does not exist ends the search at once, and the empty list is saved.
  InSearchWindow([&] {
    EXPECT_EQ(ui::Text(SearchPathEdit), missing);
    Press(SearchButton);
    EXPECT_TRUE(SearchWindowGone());
  });
  EXPECT_EQ(ReadBytes(SettingsFile()), settings);
  EXPECT_EQ(ServerRows(), std::vector<Row>{});
  EXPECT_EQ(RowsAtNextStart(), std::vector<Row>{});
}

TEST_F(SearchTest, AnEmptyFolderSearchesTheFixedDisksInLetterOrder) {
  std::vector<std::string> disks = sys::FixedDisks();
  ASSERT_FALSE(disks.empty());
  EXPECT_TRUE(std::is_sorted(disks.begin(), disks.end()));
  EXPECT_NE(std::find(disks.begin(), disks.end(), "C:"), disks.end());
  for (const std::string& d : disks) EXPECT_EQ(GetDriveTypeA((d + "\\").c_str()), static_cast<UINT>(DRIVE_FIXED));

  InSearchWindow([&] {
    ui::SetText(SearchPathEdit, "");
    Press(SearchButton);
    // The status stays empty until the walk reports its first path. Stopping right after that
    // spares the test a walk over whole disks.
    ASSERT_TRUE(PumpUntil([] { return !ui::Text(SearchStatusLabel).empty(); }));
    Press(SearchButton);
    // rfind with position 0 looks at the start alone, so a result of 0 means that the status
    // begins with the first disk.
    EXPECT_EQ(ui::Text(SearchStatusLabel).rfind(disks.front() + "\\", 0), 0u) << ui::Text(SearchStatusLabel);
    EXPECT_EQ(ui::Text(SearchPathEdit), "");
  });
  EXPECT_EQ(SearchDir, "");
  EXPECT_EQ(SearchSetting(), "");  // written, and empty
}

TEST_F(SearchTest, BrowsingPutsTheChosenFolderInTheEditAndCancellingEmptiesIt) {
  // One answer is queued for two clicks; the second click finds none left and stands for a
  // cancelled dialog.
  prompts.folderAnswers = {"C:\\服务端"};
  InSearchWindow([&] {
    EXPECT_EQ(ui::Text(SearchPathEdit), "D:\\");  // the first start's folder
    Press(BrowseFolderButton);
    EXPECT_EQ(ui::Text(SearchPathEdit), "C:\\服务端");
    Press(BrowseFolderButton);
    EXPECT_EQ(ui::Text(SearchPathEdit), "");
  });
  EXPECT_EQ(prompts.folderTitles, (std::vector<std::string>{"请选择搜索目录", "请选择搜索目录"}));
}

// A tree that takes the search a while: 40 folders of 25, every fifth of them a server.
std::vector<std::string> MakeBigTree(const std::string& root) {
  std::vector<std::string> servers;
  for (int i = 0; i < 40; ++i) {
    std::string outer = root + "\\区组" + std::to_string(i);
    MakeFolder(outer);
    for (int j = 0; j < 25; ++j) {
      std::string inner = outer + "\\" + std::to_string(j);
      if (j % 5 == 0)
        servers.push_back(MakeServer(inner, ConfigText("区" + std::to_string(i * 100 + j), std::to_string(j))));
      else
        MakeFolder(inner);
    }
  }
  return servers;
}

// Checks that no row was left half filled when the search was cut off. The order of the rows is
// not checked.
void ExpectCompleteRowsOf(const std::vector<Row>& rows, const std::vector<std::string>& servers) {
  for (const Row& row : rows) {
    EXPECT_NE(std::find(servers.begin(), servers.end(), row.path), servers.end()) << row;
    EXPECT_FALSE(row.zone.empty()) << row;
    EXPECT_FALSE(row.port.empty()) << row;
  }
}

TEST_F(SearchTest, StopKeepsTheRowsFoundSoFarAndSavesExactlyThose) {
  std::vector<std::string> servers = MakeBigTree(dir.path());
  std::vector<Row> atStop;
  InSearchWindow([&] {
    ui::SetText(SearchPathEdit, dir.path());
    Press(SearchButton);
    EXPECT_EQ(ui::Text(SearchButton), "停止");
    EXPECT_FALSE(ui::Enabled(SearchPathEdit));
    EXPECT_FALSE(ui::Enabled(BrowseFolderButton));
    ASSERT_TRUE(AtHandOverOfRow(4, [&] {
      Press(SearchButton);
      atStop = ServerRows();
    }));
    EXPECT_EQ(ui::Text(SearchButton), "搜索");
    EXPECT_TRUE(ui::Enabled(SearchPathEdit));
    EXPECT_TRUE(ui::Enabled(BrowseFolderButton));
    EXPECT_TRUE(ui::IsOpen(SearchWindow));
    EXPECT_EQ(ui::Text(SearchStatusLabel).rfind(dir.path() + "\\区组", 0), 0u) << ui::Text(SearchStatusLabel);
    PumpFor(100);
    EXPECT_EQ(ServerRows(), atStop) << "a row came after the stop";
    // Esc on an idle window just closes it.
    PostMessageA(Window(SearchButton), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(SearchWindowGone(3000));
  });
  EXPECT_GE(atStop.size(), 3u);
  EXPECT_LT(atStop.size(), servers.size());
  ExpectCompleteRowsOf(atStop, servers);
  EXPECT_EQ(RowsAtNextStart(), atStop);
}

TEST_F(SearchTest, ClosingDuringASearchStopsItAndSavesNothing) {
  std::vector<std::string> servers = MakeBigTree(dir.path());
  struct Case {
    const char* how;
    std::function<void()> close;
  } cases[] = {
      {"close box", [] { SendMessageA(ui::WindowHandle(SearchWindow), WM_CLOSE, 0, 0); }},
      {"Esc", [] { PressEsc(SearchButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    WriteBytes(config + kCache, "the last saved list");
    InSearchWindow([&] {
      ui::SetText(SearchPathEdit, dir.path());
      Press(SearchButton);
      ASSERT_TRUE(AtHandOverOfRow(4, c.close));
      EXPECT_TRUE(SearchWindowGone(3000));
    });
    std::vector<Row> shown = ServerRows();
    PumpFor(100);
    EXPECT_EQ(ServerRows(), shown) << "the search went on after the window closed";
    EXPECT_GE(shown.size(), 3u);
    EXPECT_LT(shown.size(), servers.size());
    ExpectCompleteRowsOf(shown, servers);
    EXPECT_EQ(ReadBytes(config + kCache), "the last saved list");
  }
}

TEST_F(SearchTest, AClickOrACloseThatComesWhileAStopWaitsIsServedAfterIt) {
  std::vector<std::string> servers = MakeBigTree(dir.path());
  struct Case {
    const char* what;
    UINT queued;      // posted first, so that the stop's wait meets it
    bool closeFirst;  // the stop comes from a close, not from the button
    bool cacheSaved;
  } cases[] = {
      {"close while the button's stop waits", WM_CLOSE, false, true},
      {"click while the close's stop waits", BM_CLICK, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(config + kCache, "the last saved list");
    InSearchWindow([&] {
      ui::SetText(SearchPathEdit, dir.path());
      Press(SearchButton);
      ASSERT_TRUE(AtHandOverOfRow(4, [&] {
        HWND target = c.queued == WM_CLOSE ? ui::WindowHandle(SearchWindow) : Window(SearchButton);
        PostMessageA(target, c.queued, 0, 0);
        if (c.closeFirst)
          SendMessageA(ui::WindowHandle(SearchWindow), WM_CLOSE, 0, 0);
        else
          Press(SearchButton);
      }));
      EXPECT_TRUE(SearchWindowGone(3000));
    });
    std::vector<Row> shown = ServerRows();
    ExpectCompleteRowsOf(shown, servers);
    EXPECT_LT(shown.size(), servers.size());
    if (c.cacheSaved)
      EXPECT_EQ(RowsAtNextStart(), shown);
    else
      EXPECT_EQ(ReadBytes(config + kCache), "the last saved list");
  }
}

TEST_F(SearchTest, ConfigIniCountsWhateverItsLetterCaseAndWhateverKindOfEntryItIs) {
  struct Case {
    const char* name;  // the entry beside Mir200\\M2Server.exe
    bool folder;
    bool server;
  } cases[] = {
      {"CONFIG.INI", false, true},      {"config.ini", false, true}, {"Config.ini", true, true},
      {"Config.ini.bak", false, false}, {"Config.in", false, false}, {"Config", false, false},
  };
  std::map<std::string, std::vector<Row>> expectedOf;
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "服务端" + std::to_string(++n);
    std::string server = MakeServer(dir / name);
    DeleteFileA((server + "\\Config.ini").c_str());
    std::string entry = server + "\\" + c.name;
    if (c.folder)
      MakeFolder(entry);
    else
      WriteBytes(entry, ConfigText("区" + std::to_string(n), "7000"));
    if (c.server) {
      bool readable = !c.folder;
      expectedOf[name] = {{readable ? "区" + std::to_string(n) : "读取失败", readable ? "7000" : "读取失败", server}};
    }
  }
  std::vector<Row> expected;
  for (const std::string& name : sys::ListFolder(dir.path() + "\\*.*", true))
    for (const Row& row : expectedOf[name]) expected.push_back(row);
  SearchToTheEnd(dir.path());
  EXPECT_EQ(ServerRows(), expected);
}

// Every text put into a label, as it comes, with the time it came.
class LabelRecorder {
 public:
  explicit LabelRecorder(HWND label) : label_(label) {
    self_ = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(label_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelRecorder::Record)));
  }
  ~LabelRecorder() {
    if (IsWindow(label_)) SetWindowLongPtrA(label_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    self_ = nullptr;
  }
  std::vector<std::string> texts;

 private:
  static LRESULT CALLBACK Record(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTEXT && lp) self_->texts.emplace_back(reinterpret_cast<const char*>(lp));
    return CallWindowProcA(self_->previous_, h, msg, wp, lp);
  }
  static inline LabelRecorder* self_ = nullptr;
  HWND label_;
  WNDPROC previous_;
};

// Every folder entry the search visits below `dir`, in its order.
void WalkEntries(const std::string& dir, std::vector<std::string>& entries) {
  for (const std::string& name : sys::ListFolder(dir + "*.*", true)) {
    entries.push_back(dir + name);
    if (name.front() != '.') WalkEntries(dir + name + "\\", entries);
  }
}

TEST_F(SearchTest, TheStatusLabelFollowsTheWalkEveryFewTensOfMillisecondsAndEndsOnItsLastEntry) {
  for (int i = 0; i < 12; ++i) {
    std::string outer = dir / ("组" + std::to_string(i));
    MakeFolder(outer);
    for (int j = 0; j < 40; ++j) MakeFolder(outer + "\\" + std::to_string(j));
  }
  std::vector<std::string> walked;
  WalkEntries(dir.path() + "\\", walked);
  std::vector<std::string> shown;
  DWORD took = 0;
  InSearchWindow([&] {
    LabelRecorder label(Window(SearchStatusLabel));
    ui::SetText(SearchPathEdit, dir.path());
    DWORD start = GetTickCount();
    Press(SearchButton);
    EXPECT_TRUE(SearchWindowGone());
    took = GetTickCount() - start;
    shown = label.texts;
  });
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), walked.back()) << "the label must end on the last entry visited";
  EXPECT_LE(shown.size(), took / 20 + 2) << "shown " << shown.size() << " times in " << took << " ms";
  // What is shown is the walk's own entries, in the walk's order.
  auto at = walked.begin();
  for (const std::string& text : shown) {
    at = std::find(at, walked.end(), text);
    ASSERT_NE(at, walked.end()) << text << " is no entry of the walk, or came out of order";
  }
}

// Folder links as the tests can make them under Wine: a symbolic link of the host, which
// Wine shows as a folder link. Removed again at the end, before the folders they lie in.
class FolderLinks {
 public:
  ~FolderLinks() {
    // The links go in two passes because RunHost does not wait: first every removal is started,
    // then each link is watched until it is gone or two seconds have passed.
    for (const std::string& link : links_) RunHost("/bin/rm " + HostPath(link));
    for (const std::string& link : links_)
      PumpUntil([&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 2000);
  }
  bool Make(const std::string& link, const std::string& target) {
    std::string to = HostPath(target), at = HostPath(link);
    if (to.empty() || at.empty() || !RunHost("/bin/ln -s " + to + " " + at)) return false;
    // Noted before the wait, so that a link which appears too late is still removed by the
    // destructor.
    links_.push_back(link);
    return PumpUntil([&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, 2000);
  }

 private:
  // Gives the host's path in double quotes, ready for a command line, or an empty string if the
  // path cannot be converted. Make then returns false, and the test skips itself.
  static std::string HostPath(const std::string& path) {
    using ToHost = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and that of Windows does not, so on Windows the lookup
    // gives null.
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
    auto toHost = reinterpret_cast<ToHost>(reinterpret_cast<void*>(found));
    if (!toHost) return {};
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return {};
    char* host = toHost(wide);
    if (!host) return {};
    std::string out = "\"" + std::string(host) + "\"";
    // The function allocates the name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, host);
    return out;
  }
  // True means that the program was started, not that it succeeded, so callers watch the file
  // system for the effect. The command is taken by value because CreateProcessA wants a buffer it
  // may write to.
  static bool RunHost(std::string command) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }
  std::vector<std::string> links_;
};

TEST_F(SearchTest, FolderLinksAreFollowedButNeverBackIntoTheWalk) {
  const std::string& root = dir.path();
  std::string server = MakeServer(dir / "A");
  FolderLinks links;
  // A second way to the server, and ways back up that would make the walk go round.
  if (!links.Make(dir / "L", server) || !links.Make(server + "\\up", server) || !links.Make(dir / "loop1", root) ||
      !links.Make(dir / "loop2", root))
    GTEST_SKIP() << "no folder links here";

  std::map<std::string, std::vector<Row>> expectedOf{{"A", {{"一区", "7000", server}}},
                                                     {"L", {{"一区", "7000", dir / "L"}}}};
  std::vector<Row> expected;
  for (const std::string& name : sys::ListFolder(root + "\\*.*", true))
    for (const Row& row : expectedOf[name]) expected.push_back(row);
  SearchToTheEnd(root);
  EXPECT_EQ(ServerRows(), expected);
}

}  // namespace
}  // namespace kvt
