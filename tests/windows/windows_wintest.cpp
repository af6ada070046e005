// The four windows built from their templates, in this process: look, dialog mode, Esc,
// and the meaning of the events.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/startup.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/threads.h"
#include "support/win_test_support.h"
#include "templates/templates.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PumpFor;
using testing_support::PumpUntil;

// Builds MainWindow in this process the way the program does, with the real bindings.
class WindowsTest : public testing::Test {
 protected:
  // The fresh configuration folder must come before the start, so that the window comes up with
  // default settings and not with those an earlier test left. If the start fails, the ASSERT ends
  // SetUp and gtest skips the test body.
  void SetUp() override {
    testing_support::FreshConfigDir();
    ASSERT_TRUE(testing_support::StartMainWindow());
  }
  void TearDown() override { testing_support::StopMainWindow(); }

  // Opens the dialog; `inside` runs while it is open, then the dialog is closed from code
  // unless `inside` closed it. Returns once OpenDialog has returned.
  void WithDialog(ui::WindowId id, const std::function<void()>& inside) {
    // This is posted before the dialog opens because OpenDialog does not return while the dialog
    // is up; the posted function runs from the messages processed meanwhile. It holds its own copy
    // of `inside`. A failed ASSERT in `inside` leaves only that function, so the closing call
    // still runs and the test cannot hang there.
    ui::PostToThisThread([=] {
      PumpUntil([=] { return ui::IsOpen(id); });
      inside();
      ui::CloseFromCode(id);
    });
    ui::OpenDialog(id);
  }
};

// Gives the window's rectangle in the client coordinates of its parent, which is how the layout
// table states positions.
RECT RectInParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  // A RECT is laid out as two POINTs, so a count of 2 converts both corners in one call.
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(WindowsTest, WindowsHaveTheirCaptionSizeAndFixedFrameAndOpenCentred) {
  struct Case {
    ui::WindowId id;
    // The expected captions are narrow strings, compared byte for byte with what WindowTextOf
    // returns.
    const char* caption;
    int w, h;
  } cases[] = {{MainWindow, "KVT合区工具", 550, 650},
               {SearchWindow, "一键搜索大区", 380, 118},
               {TemplateEditorWindow, "合区文本模板编辑器", 449, 465},
               {ResultWindow, "合区结果", 478, 455}};
  HWND main = ui::WindowHandle(MainWindow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The checks sit in a lambda so that the same ones can run directly for the main window and
    // inside an open dialog. An ASSERT in it ends this one case and the loop goes on.
    auto check = [&] {
      HWND h = ui::WindowHandle(c.id);
      ASSERT_TRUE(h);
      EXPECT_EQ(testing_support::WindowTextOf(h), c.caption);
      RECT r{};
      GetWindowRect(h, &r);
      EXPECT_EQ(r.right - r.left, c.w);
      EXPECT_EQ(r.bottom - r.top, c.h);
      // Centring is on the whole primary screen, not the work area beside the taskbar. On a screen
      // 1920 wide the 550 wide main window must start at (1920 - 550) / 2 = 685.
      EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - c.w) / 2);
      EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - c.h) / 2);
      LONG style = GetWindowLongA(h, GWL_STYLE);
      EXPECT_TRUE(style & WS_SYSMENU);
      EXPECT_TRUE(style & WS_MINIMIZEBOX);
      EXPECT_FALSE(style & WS_MAXIMIZEBOX);
      EXPECT_FALSE(style & WS_THICKFRAME);
      EXPECT_FALSE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
      // Only the main window is unowned and so has a taskbar button.
      EXPECT_EQ(GetWindow(h, GW_OWNER), c.id == MainWindow ? nullptr : main);
    };
    // The main window is already open from SetUp and must stay open, while WithDialog would close
    // it at the end.
    if (c.id == MainWindow)
      check();
    else
      WithDialog(c.id, check);
  }
}

TEST_F(WindowsTest, ControlsLieWhereTheLayoutPutsThemInsideTheirParents) {
  struct Case {
    ui::Control control;
    // An id of 0 marks a control that lies directly on its window. Any other id names the group
    // box that must be its real parent, not merely be drawn around it.
    ui::Control parent;  // window 0: the window itself
    int x, y, w, h;
  } cases[] = {
      {ServerGrid, ServerGroup, 4, 15, 534, 228},
      {TaskGroup, {MainWindow, 0}, 0, 288, 544, 246},
      {TaskGrid, TaskGroup, 4, 15, 534, 228},
      {ToolPathEdit, {MainWindow, 0}, 82, 543, 286, 20},
      {StartMergeButton, {MainWindow, 0}, 449, 547, 80, 32},
      {CleanCheck, {MainWindow, 0}, 16, 572, 328, 16},
      {MergeProgress, {MainWindow, 0}, 0, 600, 544, 21},
      {SearchPathEdit, {SearchWindow, 0}, 58, 11, 310, 20},
      {BrowseFolderButton, {SearchWindow, 0}, 341, 13, 24, 17},
      {EditorTemplateCombo, TemplateManageGroup, 8, 19, 110, 20},
      {TemplateLinesList, TemplateLinesGroup, 4, 15, 428, 313},
      {DbChangesList, DbChangesGroup, 1, 14, 464, 135},
      {DupGuildsEdit, DupGuildsGroup, 6, 15, 136, 208},
      {SaveResultButton, {ResultWindow, 0}, 132, 392, 208, 25},
  };
  for (const Case& c : cases) {
    auto check = [&] {
      SCOPED_TRACE(testing::Message() << "control " << c.control.id);
      HWND h = ui::ControlWindow(c.control);
      ASSERT_TRUE(h);
      // For id 0 the window is looked up from the control's own entry, so the window named in the
      // parent column is not read in that case.
      HWND parent = c.parent.id ? ui::ControlWindow(c.parent) : ui::WindowHandle(c.control.window);
      EXPECT_EQ(GetParent(h), parent);
      // Positions count from the parent's client corner: ServerGrid at 4, 15 is measured from the
      // corner of ServerGroup, not of the main window.
      RECT r = RectInParent(h);
      EXPECT_EQ(r.left, c.x);
      EXPECT_EQ(r.top, c.y);
      EXPECT_EQ(r.right - r.left, c.w);
      // A combo box's closed height follows its font; the others have the table's.
      if (c.control.id != EditorTemplateCombo.id) {
        EXPECT_EQ(r.bottom - r.top, c.h);
      }
    };
    if (c.control.window == MainWindow)
      check();
    else
      WithDialog(c.control.window, check);
  }
}

TEST_F(WindowsTest, ControlsStartAsDesignedOrAsTheSettingsSay) {
  // These values hold only for a start with an empty configuration folder; saved settings or a
  // cached server list would change several of them.
  EXPECT_FALSE(ui::Enabled(DeleteServerButton));
  EXPECT_TRUE(ui::Enabled(ClearTasksButton));
  EXPECT_FALSE(ui::Checked(BackupCheck));  // first start: the setting's default wins
  EXPECT_EQ(ui::Text(ToolPathEdit), "请选择KVT官方合区工具");
  // The header is row 0 and is counted, so a grid without data has one row.
  EXPECT_EQ(ui::GridRowCount(ServerGrid), 1);
  EXPECT_EQ(ui::GridRowCount(TaskGrid), 1);
  EXPECT_EQ(ui::GridCell(TaskGrid, 0, 0), "状态");
  EXPECT_EQ(ui::GridCell(ServerGrid, 0, 2), "游戏路径");
  EXPECT_EQ(ui::ComboCount(TemplateCombo), 0);
  // Nothing is selected in an empty combo box, which is reported as -1 because 0 would be its
  // first entry.
  EXPECT_EQ(ui::ComboSelected(TemplateCombo), -1);
  EXPECT_EQ(ui::ProgressMax(MergeProgress), 100);
  EXPECT_EQ(ui::ProgressPos(MergeProgress), 0);
  EXPECT_EQ(ui::Text(CleanCheck), "清理             天未登录并且等级小于            级");

  // The day box lies over the check box's text and must take the mouse there.
  RECT days{};
  GetWindowRect(ui::ControlWindow(MinDaysEdit), &days);
  // The point is in screen coordinates, as WindowFromPoint expects, and five pixels in from the
  // corner. The call returns the topmost window there, so the check fails if the check box lies
  // above the edit.
  POINT inside{days.left + 5, days.top + 5};
  EXPECT_EQ(WindowFromPoint(inside), ui::ControlWindow(MinDaysEdit));
  // Its spinner keeps the number within 0 to 100.
  HWND spin = FindWindowExA(ui::WindowHandle(MainWindow), nullptr, UPDOWN_CLASSA, nullptr);
  ASSERT_TRUE(spin);
  // Both start outside the expected range, so a message that fills in nothing cannot pass for a
  // lower limit of 0.
  int lo = -1, hi = -1;
  SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);

  WithDialog(TemplateEditorWindow, [] {
    EXPECT_FALSE(ui::Enabled(DeleteTemplateButton));
    EXPECT_FALSE(ui::Enabled(DeleteLineButton));
    EXPECT_FALSE(ui::Enabled(AddLineButton));
    EXPECT_EQ(ui::ListRowCount(TemplateLinesList), 0);
  });
  WithDialog(SearchWindow, [] {
    // The folder picture is an 18 x 15 bitmap on the button.
    HWND button = ui::ControlWindow(BrowseFolderButton);
    // The button only lends the handle of its picture, so the test must not delete it.
    auto picture = reinterpret_cast<HBITMAP>(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_TRUE(picture);
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 18);
    EXPECT_EQ(info.bmHeight, 15);
    EXPECT_EQ(ui::Text(SearchButton), "搜索");
  });
}

TEST_F(WindowsTest, ADialogDisablesTheMainWindowUntilItClosesAndOpensOnlyOnce) {
  HWND main = ui::WindowHandle(MainWindow);
  for (ui::WindowId id : {SearchWindow, TemplateEditorWindow, ResultWindow}) {
    // Without this flag the test would pass even if the function meant for the open dialog had
    // never run.
    bool insideRan = false;
    WithDialog(id, [&] {
      insideRan = true;
      EXPECT_FALSE(IsWindowEnabled(main));
      HWND first = ui::WindowHandle(id);
      // Opening it again brings the open one forward and returns at once.
      ui::OpenDialog(id);
      // The same handle shows that the second call made no new window, and reaching this line
      // shows that it did not wait for the dialog to close.
      EXPECT_EQ(ui::WindowHandle(id), first);
      EXPECT_TRUE(IsWindow(first));
    });
    EXPECT_TRUE(insideRan);
    EXPECT_FALSE(ui::IsOpen(id));
    // Were the main window left disabled, the operator could not use the program after closing a
    // dialog.
    EXPECT_TRUE(IsWindowEnabled(main));
  }
}

TEST_F(WindowsTest, EscapeClosesTheDialogsAndReturnsFromOpening) {
  for (ui::WindowId id : {TemplateEditorWindow, ResultWindow, SearchWindow}) {
    bool closedByEscape = false;
    // The locals are captured by reference, which works because OpenDialog below keeps this frame
    // alive until the dialog has closed. WithDialog is not used here, as its closing from code
    // would hide an Esc that does nothing.
    ui::PostToThisThread([&, id] {
      PumpUntil([id] { return ui::IsOpen(id); });
      HWND focus = GetFocus();
      ASSERT_TRUE(focus);
      // The key is posted to the focused control and not to the dialog, so it takes the way of a
      // real key press through the message loop. The last argument holds a repeat count of 1 and,
      // in bits 16 to 23, scan code 1 for Esc.
      PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      closedByEscape = PumpUntil([id] { return !ui::IsOpen(id); }, 3000);
    });
    ui::OpenDialog(id);
    EXPECT_TRUE(closedByEscape) << id;
  }
}

// Every control that takes the focus, in tab order from the first.
std::vector<HWND> TabStops(HWND window) {
  std::vector<HWND> stops;
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  // GetNextDlgTabItem goes round in a circle, so the walk ends when it meets the first control
  // again. The limit of 50 ends it even if the circle never leads back there.
  for (HWND h = first; h && stops.size() < 50; h = GetNextDlgTabItem(window, h, FALSE)) {
    // The list is still empty on the first pass, which lets the first control be added before
    // meeting it counts as the end.
    if (!stops.empty() && h == first) break;
    stops.push_back(h);
  }
  return stops;
}

TEST_F(WindowsTest, EscapeInEveryControlOfADialogClosesItLikeItsCloseBox) {
  for (ui::WindowId id : {TemplateEditorWindow, ResultWindow, SearchWindow}) {
    size_t stops = 0;
    // This opening only counts the controls. Their handles die with the dialog, so the loop below
    // keeps an index and looks the control up again in each new dialog.
    WithDialog(id, [&] { stops = TabStops(ui::WindowHandle(id)).size(); });
    // With a count of 0 the loop would not run and the test would pass without having pressed a
    // key.
    ASSERT_GT(stops, 1u) << id;
    for (size_t k = 0; k < stops; ++k) {
      SCOPED_TRACE(testing::Message() << "window " << id << ", control " << k);
      bool closedByEscape = false;
      HWND control = nullptr;
      ui::PostToThisThread([&, id, k] {
        PumpUntil([id] { return ui::IsOpen(id); });
        control = TabStops(ui::WindowHandle(id))[k];
        SetFocus(control);
        // The focus is asked for again because a control may hand it on: a combo box with a text
        // field gives it to that field, and the key must go there.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        // The two top bits mark a key that was down and is now released. Posting the release as
        // well matters because it may arrive when the press has already begun to close the dialog.
        PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
        closedByEscape = PumpUntil([id] { return !ui::IsOpen(id); }, 3000);
        // Still open: its controls (a group box among them) must all be there.
        if (!closedByEscape) {
          EXPECT_TRUE(IsWindow(GetParent(control)));
          ui::CloseFromCode(id);  // so that the opening returns and the next case runs
        }
      });
      ui::OpenDialog(id);
      EXPECT_TRUE(closedByEscape);
    }
  }
}

TEST_F(WindowsTest, TabMovesOnFromTheResultWindowsTextBoxes) {
  WithDialog(ResultWindow, [] {
    for (ui::Control box : {DupIdsEdit, DupCharsEdit, DupGuildsEdit}) {
      HWND edit = ui::ControlWindow(box);
      SetFocus(edit);
      PostMessageA(edit, WM_KEYDOWN, VK_TAB, 0x000F0001);
      PostMessageA(edit, WM_KEYUP, VK_TAB, 0xC00F0001);
      // Posted keys only wait in the queue, so messages must be processed before the focus is
      // looked at.
      PumpFor(50);
      EXPECT_NE(GetFocus(), edit) << box.id;
      // Differing from the edit is not enough, since a lost focus, which is null, would differ
      // too.
      EXPECT_TRUE(GetFocus()) << box.id;
      EXPECT_EQ(ui::Text(box), "") << box.id;  // no tab character typed
    }
  });
}

TEST_F(WindowsTest, TheTemplateChoosersTextFieldIsBlackOnWhite) {
  HWND combo = ui::ControlWindow(TemplateCombo);
  // The text field of a combo box is a child window of class Edit, and it is absent in the style
  // that offers only a list.
  HWND field = FindWindowExA(combo, nullptr, "Edit", nullptr);
  ASSERT_TRUE(field);
  HDC dc = GetDC(field);
  // An unlikely colour is set first, so the later check passes only if handling the message really
  // sets the background.
  SetBkColor(dc, RGB(1, 2, 3));
  // The combo passes its field's colour question on to the window, as it does when painting.
  LRESULT brush = SendMessageA(combo, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(field));
  // The brush fills the field and the background colour lies behind the letters. Both must match,
  // or the text would stand on patches of another colour.
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
  ReleaseDC(field, dc);
}

TEST_F(WindowsTest, ASessionEndClosesTheSearchWindow) {
  LRESULT allowed = FALSE;
  WithDialog(SearchWindow, [&] {
    allowed = SendMessageA(ui::WindowHandle(SearchWindow), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    // The answer to the message and the closing are checked apart, since the window may go only
    // after further messages have been processed.
    EXPECT_TRUE(PumpUntil([] { return !ui::IsOpen(SearchWindow); }, 1000));
  });
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(IsWindowEnabled(ui::WindowHandle(MainWindow)));
}

TEST(GuiThread, IsASingleThreadedApartmentForTheShell) {
  // Started already: a second start in the same apartment only adds a reference.
  HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE means that COM was already started on this thread in the same mode. An unstarted
  // thread would give S_OK, and a multithreaded one RPC_E_CHANGED_MODE.
  EXPECT_EQ(again, S_FALSE);
  // S_FALSE counts as success and adds a reference, so it needs its CoUninitialize just as S_OK
  // does.
  if (SUCCEEDED(again)) CoUninitialize();
}

TEST_F(WindowsTest, EnterAndF1LeaveTheFocusAndTheWindowAsTheyAre) {
  HWND edit = ui::ControlWindow(ToolPathEdit);
  SetFocus(edit);
  // In many dialogs Enter presses the default button and F1 asks for help; here neither may move
  // the focus or close the window.
  for (WPARAM key : {VK_RETURN, VK_F1}) {
    PostMessageA(edit, WM_KEYDOWN, key, 0x00010001);
    PostMessageA(edit, WM_KEYUP, key, 0xC0010001);
    PumpFor(50);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(ui::IsOpen(MainWindow));
  }
}

// Unlike WindowsTest this fixture does not start the window in SetUp, so a test can put a cache
// file in place first and can start several times on one configuration folder.
class ServerListCacheTest : public testing::Test {
 protected:
  // The returned path is joined directly to file names below, so it has to end with a separator.
  void SetUp() override { config = testing_support::FreshConfigDir(); }
  void Start() { ASSERT_TRUE(testing_support::StartMainWindow()); }
  void TearDown() override { testing_support::StopMainWindow(); }
  std::string config;
};

TEST_F(ServerListCacheTest, ASavedServerListComesBackAtTheNextStart) {
  Start();
  ui::GridSetRowCount(ServerGrid, 3);
  // Line break, bar and tab are characters that a plain separated text format would trip over; the
  // cell must come back with them unchanged.
  ui::GridSetCell(ServerGrid, 1, 0, "一区\r\n|\t");
  ui::GridSetCell(ServerGrid, 2, 2, "D:\\服务端\\二区");
  ASSERT_TRUE(ui::GridSave(ServerGrid, config + "本地版本列表缓存.data"));
  // Stops the first run while keeping the folder. Calling SetUp again instead would ask for a
  // fresh folder and lose the saved list.
  TearDown();
  Start();
  EXPECT_EQ(ui::GridRowCount(ServerGrid), 3);
  EXPECT_EQ(ui::GridCell(ServerGrid, 1, 0), "一区\r\n|\t");
  EXPECT_EQ(ui::GridCell(ServerGrid, 2, 2), "D:\\服务端\\二区");
  EXPECT_EQ(ui::GridCell(ServerGrid, 0, 1), "登录端口");
}

TEST_F(ServerListCacheTest, ADamagedCacheLeavesTheHeaderOnly) {
  // The three cases are an empty file, one that breaks off after its second line, and one that is
  // no grid file from its first byte. Each must give the bare header and still let the program
  // start.
  for (const char* bytes : {"", "KVTGRID 1\r\n9 3\r\n", "\x89PNG garbage"}) {
    testing_support::WriteBytes(config + "本地版本列表缓存.data", bytes);
    Start();
    EXPECT_EQ(ui::GridRowCount(ServerGrid), 1);
    EXPECT_EQ(ui::GridCell(ServerGrid, 0, 0), "服务器名");
    TearDown();
  }
  // The loop ended with the window stopped, so this start gives the fixture's own TearDown a
  // running window to stop.
  Start();
}

// Test bindings that record what the runtime raises.
std::vector<std::string> g_events;
// The answer RecordMayClose gives. EventsTest sets it back to true before each test, so a refusal
// does not carry over.
bool g_allowClose = true;

void RecordCreated() { g_events.push_back("created"); }
// The row is read while the handler runs, so the record also shows that the grid had already moved
// its current row when it raised the event.
void RecordServerClick() { g_events.push_back("clicked " + std::to_string(ui::GridCurrentRow(ServerGrid))); }
void RecordServerDouble() { g_events.push_back("double " + std::to_string(ui::GridCurrentRow(ServerGrid))); }
void RecordButton() { g_events.push_back("button"); }
void RecordServerDrop(const std::string& t) { g_events.push_back("server drop:" + t); }
void RecordTaskDrop(const std::string& t) { g_events.push_back("task drop:" + t); }
bool RecordMayClose() {
  g_events.push_back("may-close");
  return g_allowClose;
}

void RecordSelected() { g_events.push_back("selected " + std::to_string(ui::ComboSelected(EditorTemplateCombo))); }
void RecordFocused() { g_events.push_back("focused"); }

// An id of 0 binds an event of the window itself. Only the search window has a MayClose handler
// here, so a "may-close" record can come from nowhere else.
const ui::Binding kRecordingBindings[] = {
    {TemplateEditorWindow, EditorTemplateCombo.id, ui::Event::ItemSelected, ui::Do(RecordSelected)},
    {TemplateEditorWindow, TemplateLinesList.id, ui::Event::ItemFocused, ui::Do(RecordFocused)},
    {MainWindow, 0, ui::Event::Created, ui::Do(RecordCreated)},
    {MainWindow, ServerGrid.id, ui::Event::Clicked, ui::Do(RecordServerClick)},
    {MainWindow, ServerGrid.id, ui::Event::DoubleClicked, ui::Do(RecordServerDouble)},
    {MainWindow, ClearTasksButton.id, ui::Event::Clicked, ui::Do(RecordButton)},
    {MainWindow, ServerDropTarget.id, ui::Event::FilesDropped, ui::OnDrop(RecordServerDrop)},
    {MainWindow, TaskDropTarget.id, ui::Event::FilesDropped, ui::OnDrop(RecordTaskDrop)},
    {SearchWindow, 0, ui::Event::Created, ui::Do(RecordCreated)},
    {SearchWindow, 0, ui::Event::MayClose, ui::AskClose(RecordMayClose)},
};

class EventsTest : public testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    g_allowClose = true;
    RegisterWindows();
    // The bindings must be in place before the window is loaded, because Created is raised during
    // loading and would otherwise go unrecorded.
    ui::RegisterBindings(kRecordingBindings);
    ASSERT_TRUE(ui::LoadStartWindow(MainWindow));
    // Row 0 is the header, so this gives the data rows 1 to 3 that the mouse tests click on.
    ui::GridSetRowCount(ServerGrid, 4);
    for (int r = 1; r < 4; ++r) ui::GridSetCell(ServerGrid, r, 0, "区" + std::to_string(r));
    PumpFor(50);
  }
  void TearDown() override {
    ui::CloseFromCode(SearchWindow);
    ui::CloseFromCode(MainWindow);
    // The wait lets the window really go before RegisterWindows runs again and the next test
    // starts.
    PumpUntil([] { return !ui::IsOpen(MainWindow); });
    RegisterWindows();
  }
  static HWND Grid() { return ui::ControlWindow(ServerGrid); }
  // The middle of a cell; rows are 21 pixels apart with their grid line.
  static LPARAM CellPoint(int row, int col) {
    // Any column but 0 is hit at x = 280, so the helper tells only the first column from one
    // other.
    int x = col == 0 ? 100 : 280;
    // The 10 aims at the middle of the row: row 0 gives y = 10 and row 2 gives 2 * 21 + 10 = 52.
    return MAKELPARAM(x, row * 21 + 10);
  }
  static void Mouse(UINT msg, LPARAM at) {
    // As with a real mouse, the button is reported as held during a press and no longer held on
    // its release.
    PostMessageA(Grid(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    PumpFor(30);
  }
};

TEST_F(EventsTest, CreatedRunsOnceBeforeTheWindowIsShownAndAnOrdinaryClickRaisesClicked) {
  // SetUp does not clear the list after loading, so this record comes from the start itself.
  // Exactly one entry shows that Created was not raised twice.
  ASSERT_EQ(g_events, std::vector<std::string>{"created"});
  g_events.clear();
  SendMessageA(ui::ControlWindow(ClearTasksButton), BM_CLICK, 0, 0);
  PumpFor(30);
  EXPECT_EQ(g_events, std::vector<std::string>{"button"});
  // A disabled button raises nothing.
  ui::SetEnabled(ClearTasksButton, false);
  SendMessageA(ui::ControlWindow(ClearTasksButton), BM_CLICK, 0, 0);
  PumpFor(30);
  // The list was not cleared after the first click, so the one entry is still that click's
  // "button".
  EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(EventsTest, GridPressesAndDoubleClicksRaiseTheirEventsInOrder) {
  struct Case {
    const char* name;
    // Windows sends a double click as press, release, double-click message, release. The second
    // press is thus no WM_LBUTTONDOWN, and the expected list has one "clicked" and not two.
    std::vector<std::pair<UINT, LPARAM>> input;
    std::vector<std::string> events;
  } cases[] = {
      {"single click on a data row",
       {{WM_LBUTTONDOWN, CellPoint(2, 0)}, {WM_LBUTTONUP, CellPoint(2, 0)}},
       {"clicked 2"}},
      {"double click on a data row",
       {{WM_LBUTTONDOWN, CellPoint(3, 1)},
        {WM_LBUTTONUP, CellPoint(3, 1)},
        {WM_LBUTTONDBLCLK, CellPoint(3, 1)},
        {WM_LBUTTONUP, CellPoint(3, 1)}},
       {"clicked 3", "double 3"}},
      {"click on the header makes row 1 current",
       {{WM_LBUTTONDOWN, CellPoint(0, 1)}, {WM_LBUTTONUP, CellPoint(0, 1)}},
       {"clicked 1"}},
      {"click on the blank area raises nothing",
       {{WM_LBUTTONDOWN, MAKELPARAM(100, 200)}, {WM_LBUTTONUP, MAKELPARAM(100, 200)}},
       {}},
      {"double click on the blank area keeps the current row",
       {{WM_LBUTTONDOWN, CellPoint(2, 0)},
        {WM_LBUTTONUP, CellPoint(2, 0)},
        {WM_LBUTTONDOWN, MAKELPARAM(100, 200)},
        {WM_LBUTTONUP, MAKELPARAM(100, 200)},
        {WM_LBUTTONDBLCLK, MAKELPARAM(100, 200)},
        {WM_LBUTTONUP, MAKELPARAM(100, 200)}},
       {"clicked 2", "double 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the record is cleared; the grid keeps its current row from case to case. The last case
    // therefore clicks row 2 first. Its point at y = 200 lies below the four rows, which end near
    // 4 * 21 = 84, so the press there adds nothing and the double click reports row 2.
    g_events.clear();
    for (auto [msg, at] : c.input) Mouse(msg, at);
    EXPECT_EQ(g_events, c.events);
  }
}

TEST_F(EventsTest, DroppedFilesReachTheDropTargetOfTheirGridAsOneText) {
  ASSERT_TRUE(ui::RegisterDropTarget(ServerDropTarget));
  ASSERT_TRUE(ui::RegisterDropTarget(TaskDropTarget));
  // The drop target is a control of its own, but the files are accepted by the grid it belongs to,
  // so the style must appear on the grid's window.
  EXPECT_TRUE(GetWindowLongA(ui::ControlWindow(TaskGrid), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  g_events.clear();
  // Several paths arrive as one text with a line break after each, the last included, whereas the
  // single path dropped next arrives without one. A handler that splits the text must cope with
  // both.
  testing_support::DropFiles(ui::ControlWindow(TaskGrid), {"D:\\服务端\\一区", "D:\\s2", "E:\\s3"});
  testing_support::DropFiles(ui::ControlWindow(ServerGrid), {"D:\\合区"});
  // A drop without files must raise no event; the comparison of the whole list below would show an
  // extra empty one.
  testing_support::DropFiles(ui::ControlWindow(ServerGrid), {});
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"task drop:D:\\服务端\\一区\r\nD:\\s2\r\nE:\\s3\r\n", "server drop:D:\\合区"}));
}

TEST_F(EventsTest, MayCloseDecidesButClosingFromCodeDoesNotAsk) {
  std::vector<std::string> seen;
  ui::PostToThisThread([&] {
    PumpUntil([] { return ui::IsOpen(SearchWindow); });
    g_allowClose = false;
    // WM_CLOSE is what the close box leads to, so this takes the operator's way of closing, which
    // asks the handler.
    PostMessageA(ui::WindowHandle(SearchWindow), WM_CLOSE, 0, 0);
    PumpFor(50);
    seen.push_back(ui::IsOpen(SearchWindow) ? "kept open" : "closed");
    g_allowClose = true;
    PostMessageA(ui::WindowHandle(SearchWindow), WM_CLOSE, 0, 0);
    PumpFor(50);
    seen.push_back(ui::IsOpen(SearchWindow) ? "kept open" : "closed");
  });
  ui::OpenDialog(SearchWindow);
  EXPECT_EQ(seen, (std::vector<std::string>{"kept open", "closed"}));

  // From a worker, closing from code skips the handler, which would refuse.
  g_events.clear();
  g_allowClose = false;
  // The worker is declared outside the posted function because it must outlive it: it is still
  // waited for after the dialog has closed.
  ui::WorkerThread worker;
  ui::PostToThisThread([&] {
    PumpUntil([] { return ui::IsOpen(SearchWindow); });
    worker.Start([] { ui::CloseFromCode(SearchWindow); });
  });
  ui::OpenDialog(SearchWindow);
  EXPECT_FALSE(ui::IsOpen(SearchWindow));
  // Had the handler been asked, "may-close" would follow "created" here and the refusal would have
  // kept the dialog open.
  EXPECT_EQ(g_events, std::vector<std::string>{"created"});
  worker.WaitWhileProcessingMessages();
}

TEST_F(EventsTest, ChoicesAndFocusRaiseEventsOnlyWhenTheOperatorMakesThem) {
  auto key = [](ui::Control c, WPARAM vk) {
    HWND h = ui::ControlWindow(c);
    SetFocus(h);
    PostMessageA(h, WM_KEYDOWN, vk, 0x00010001);
    PostMessageA(h, WM_KEYUP, vk, 0xC0010001);
    PumpFor(50);
  };
  ui::PostToThisThread([&] {
    PumpUntil([] { return ui::IsOpen(TemplateEditorWindow); });
    g_events.clear();
    for (const char* name : {"A", "B", "C"}) ui::ComboAdd(EditorTemplateCombo, name);
    ui::ComboSelect(EditorTemplateCombo, 0);
    for (const char* line : {"x", "y"}) ui::ListAppend(TemplateLinesList, line);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(g_events.empty()) << g_events.front();
    // The selection was set to entry 0 from code without an event, so one Down moves it to entry 1
    // and gives "selected 1".
    key(EditorTemplateCombo, VK_DOWN);
    key(TemplateLinesList, VK_DOWN);
    key(TemplateLinesList, VK_DOWN);
    // Emptying the list takes away its focused row, yet as a change made from code it must not add
    // a third "focused".
    ui::ListClear(TemplateLinesList);
    PumpFor(30);
    ui::CloseFromCode(TemplateEditorWindow);
  });
  ui::OpenDialog(TemplateEditorWindow);
  // The first key gives the list its focused row, the second moves it.
  EXPECT_EQ(g_events, (std::vector<std::string>{"selected 1", "focused", "focused"}));
}

TEST_F(EventsTest, WorkersReadAndWriteControlsThroughTheWindowsThread) {
  ui::WorkerThread worker;
  std::string seenByWorker;
  DWORD threadOfChange = 0;
  worker.Start([&] {
    ui::SetText(ToolPathEdit, "C:\\工具\\合区.exe");
    seenByWorker = ui::Text(ToolPathEdit);
    ui::GridSetRowCount(TaskGrid, 3);
    ui::GridSetCell(TaskGrid, 2, 1, "二区");
    ui::RunOnWindowThread(MainWindow, [&] { threadOfChange = GetCurrentThreadId(); });
  });
  // The worker's calls are carried out on this thread, so it has to process messages while
  // waiting. A plain wait would leave each side waiting for the other.
  worker.WaitWhileProcessingMessages();
  EXPECT_EQ(seenByWorker, "C:\\工具\\合区.exe");
  EXPECT_EQ(threadOfChange, GetCurrentThreadId());
  EXPECT_EQ(ui::GridCell(TaskGrid, 2, 1), "二区");

  // Once the window has gone, the worker's calls do nothing and return empty results.
  ui::CloseFromCode(MainWindow);
  PumpUntil([] { return !ui::IsOpen(MainWindow); });
  std::atomic<bool> done{false};
  std::string afterClose = "unchanged";
  // This and "unchanged" differ from the expected 0 and empty text, so the checks below show that
  // the calls returned and gave these results.
  int rowsAfterClose = -2;
  worker.Start([&] {
    ui::SetText(ToolPathEdit, "x");
    afterClose = ui::Text(ToolPathEdit);
    rowsAfterClose = ui::GridRowCount(TaskGrid);
    done = true;
  });
  // If a call to the closed window waited for an answer, the worker would not finish and this wait
  // would not end.
  worker.WaitWhileProcessingMessages();
  EXPECT_TRUE(done);
  EXPECT_EQ(afterClose, "");
  EXPECT_EQ(rowsAfterClose, 0);
}

}  // namespace
}  // namespace kvt
