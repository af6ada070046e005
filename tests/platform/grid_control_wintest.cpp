// The grid control in a real window under a real message loop.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>  // DROPFILES

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/grid_control.h"
#include "support/win_test_support.h"

namespace {

// The child window id of the grid, which the parent gets back as idFrom.
constexpr int kGridId = 1001;
// Height of a row together with the line below it; the header takes the first such strip.
constexpr int kPitch = 20 + grid::kGridLine;
constexpr const char* kHostClass = "KvtGridTestHost";

// Centres of the columns 255 / 60 / 195 wide and of the rows 21 pixels apart.
constexpr int kCol0 = 100, kCol1 = 285, kCol2 = 400;
// Takes the place on the screen, not the row's index: 0 is the header and 1 the first row shown
// under it. RowY(1) is 31; once the grid is scrolled, another row is found there.
constexpr int RowY(int row) { return row * kPitch + kPitch / 2; }

// What the parent window heard, in order.
struct Heard {
  // The lists codes, ids, senders and currentRowAtNotify grow together, one entry per
  // notification, so an index means the same event in them. dropTexts grows only for drops.
  std::vector<UINT> codes;
  std::vector<std::string> dropTexts;
  // Read while the notification is running, which shows whether the grid moved its current row
  // before or after telling the parent.
  std::vector<int> currentRowAtNotify;
  std::vector<UINT_PTR> ids;
  std::vector<HWND> senders;
};

// Exceptions are stopped here because they must not travel through the system code that calls a
// window procedure.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lp);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // Puts a pointer that is not null into the window's own extra bytes as well, so the test
      // with foreign windows has something a grid function could mistake for its own data.
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null until WM_NCCREATE has stored it; some messages arrive earlier than that.
    auto* heard = reinterpret_cast<Heard*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NOTIFY && heard) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      heard->codes.push_back(hdr->code);
      heard->ids.push_back(hdr->idFrom);
      heard->senders.push_back(hdr->hwndFrom);
      heard->currentRowAtNotify.push_back(gridctl::CurrentRow(hdr->hwndFrom));
      if (hdr->code == gridctl::kGridFilesDropped) {
        // Copies the text, so the test can look at it after the notification has returned.
        heard->dropTexts.push_back(*reinterpret_cast<const gridctl::GridDropNotify*>(lp)->text);
      }
      return 0;
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Handles what is waiting in the queue and then returns, where a loop on GetMessage would block
// the test.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

grid::Layout ServerLayout() {
  grid::Layout l;
  l.columns = {{"\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xFB", 255, grid::Align::Left},   // 服务器名
               {"\xB5\xC7\xC2\xBC\xB6\xCB\xBF\xDA", 60, grid::Align::Center},  // 登录端口
               {"\xD3\xCE\xCF\xB7\xC2\xB7\xBE\xB6", 195, grid::Align::Left}};  // 游戏路径
  return l;
}

std::string TempPath(const std::string& name) {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  // GetTempPathA ends the folder with a backslash, so the name can follow directly.
  return std::string(dir) + name;
}

// A failed ASSERT leaves only this function; the calling test goes on with the failure recorded.
void WriteRaw(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  ASSERT_EQ(written, bytes.size());
}

// Returns a marker for a missing file, since ASSERT cannot be used in a function that returns a
// value.
std::string ReadRaw(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(f);
  bytes.resize(got);
  return bytes;
}

class GridControl : public testing::Test {
 protected:
  void SetUp() override {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(gridctl::RegisterGridClass(instance));
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostProc;
    wc.cbWndExtra = sizeof(LONG_PTR);  // bytes a grid function must not mistake for a grid's
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kHostClass;
    RegisterClassExA(&wc);  // already there after the first test

    host_ = CreateWindowExA(0, kHostClass, "grid test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 600, 320, nullptr,
                            nullptr, instance, &heard_);
    ASSERT_NE(host_, nullptr);
    grid::Layout layout = ServerLayout();  // the grid keeps its own copy
    grid_ =
        CreateWindowExA(WS_EX_CLIENTEDGE, gridctl::kGridClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 10,
                        10, 534, 228, host_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)), instance, &layout);
    ASSERT_NE(grid_, nullptr);
    UpdateWindow(host_);
    Pump();
  }

  void TearDown() override {
    // Destroying the parent destroys the grid too. A test that has already done so sets host_ to
    // null.
    if (host_) DestroyWindow(host_);
    Pump();
  }

  // Fills column 0 with "r1", "r2", ... and leaves rows-1 data rows.
  void FillRows(int rows) {
    // The count includes the header, so 1 means no data rows.
    gridctl::SetRowCount(grid_, rows);
    for (int r = 1; r < rows; ++r) gridctl::SetCellText(grid_, r, 0, "r" + std::to_string(r));
  }

  void Post(UINT msg, int x, int y) {
    // The button no longer counts as held in the message that reports its release.
    WPARAM keys = msg == WM_LBUTTONUP ? 0 : MK_LBUTTON;
    // Only queues the message; the grid sees it at the next Pump. Negative coordinates survive the
    // packing if the receiver reads the halves as signed.
    PostMessageA(grid_, msg, keys, MAKELPARAM(x, y));
  }

  // Posted presses are not combined into a double click by the system, so two quick calls remain
  // two single clicks.
  void Click(int x, int y) {
    Post(WM_LBUTTONDOWN, x, y);
    Post(WM_LBUTTONUP, x, y);
    Pump();
  }

  // Empties the record in place. The parent holds the address of heard_, which does not change.
  void Forget() { heard_ = Heard{}; }

  // Index of the data row shown directly under the header, 1 when the grid is not scrolled.
  int TopRow() { return gridctl::ModelOf(grid_)->topRow; }

  SCROLLINFO ScrollBar() {
    SCROLLINFO si{};
    // GetScrollInfo needs the size filled in before the call.
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(grid_, SB_VERT, &si);
    return si;
  }

  Heard heard_;
  HWND host_ = nullptr;
  HWND grid_ = nullptr;
};

TEST_F(GridControl, StartsWithTheDesignHeaderAndFitsTheColumnsBesideTheScrollBar) {
  EXPECT_EQ(gridctl::RowCount(grid_), 1);
  EXPECT_EQ(gridctl::CellText(grid_, 0, 1), "\xB5\xC7\xC2\xBC\xB6\xCB\xBF\xDA");
  EXPECT_EQ(gridctl::CurrentRow(grid_), -1);
  RECT client{};
  GetClientRect(grid_, &client);
  EXPECT_EQ(client.right, 255 + 60 + 195 + 3 * grid::kGridLine);  // the bar is there
  EXPECT_EQ(client.bottom, 224);
  // Without this answer a dialog would use the arrow keys to move between its controls and the
  // grid would not receive them.
  EXPECT_EQ(SendMessageA(grid_, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST_F(GridControl, RegisteringAgainAndForeignWindowsAreHarmless) {
  EXPECT_TRUE(gridctl::RegisterGridClass(GetModuleHandleA(nullptr)));
  // Stops the test on failure: the parent's extra bytes point to a Heard, and the calls below
  // would treat that as a grid.
  ASSERT_EQ(gridctl::ModelOf(host_), nullptr);
  EXPECT_EQ(gridctl::ModelOf(nullptr), nullptr);
  EXPECT_EQ(gridctl::RowCount(host_), 0);
  EXPECT_EQ(gridctl::CurrentRow(host_), -1);
  EXPECT_FALSE(gridctl::SaveToFile(host_, TempPath("kvt-grid-host.kvg")));
  EXPECT_NE(gridctl::ModelOf(grid_), nullptr);
}

// Mouse sequences through the message queue and what the parent is told.
TEST_F(GridControl, MouseSequencesRaiseTheRightNotifications) {
  const int blankY = RowY(4);  // below the last of 3 data rows
  struct Step {
    UINT msg;
    int x, y;
  };
  struct Case {
    const char* name;
    int rows;
    std::vector<Step> steps;
    std::vector<UINT> codes;
    int currentRow;  // before the steps the current row is 2 when there are data rows
  } cases[] = {
      {"click on a cell", 4, {{WM_LBUTTONDOWN, kCol1, RowY(3)}, {WM_LBUTTONUP, kCol1, RowY(3)}}, {NM_CLICK}, 3},
      {"double click on a cell",
       4,
       {{WM_LBUTTONDOWN, kCol0, RowY(1)},
        {WM_LBUTTONUP, kCol0, RowY(1)},
        {WM_LBUTTONDBLCLK, kCol0, RowY(1)},
        {WM_LBUTTONUP, kCol0, RowY(1)}},
       {NM_CLICK, NM_DBLCLK},
       1},
      {"header with data rows", 4, {{WM_LBUTTONDOWN, kCol2, 5}, {WM_LBUTTONUP, kCol2, 5}}, {NM_CLICK}, 1},
      {"header without data rows", 1, {{WM_LBUTTONDOWN, kCol0, 5}, {WM_LBUTTONUP, kCol0, 5}}, {NM_CLICK}, -1},
      {"blank area", 4, {{WM_LBUTTONDOWN, kCol0, blankY}, {WM_LBUTTONUP, kCol0, blankY}}, {}, 2},
      {"double click on the blank area",
       4,
       {{WM_LBUTTONDOWN, kCol0, blankY},
        {WM_LBUTTONUP, kCol0, blankY},
        {WM_LBUTTONDBLCLK, kCol0, blankY},
        {WM_LBUTTONUP, kCol0, blankY}},
       {NM_DBLCLK},
       2},
      {"released outside the grid", 4, {{WM_LBUTTONDOWN, kCol0, RowY(3)}, {WM_LBUTTONUP, 600, RowY(3)}}, {}, 3},
      {"released above the grid", 4, {{WM_LBUTTONDOWN, kCol0, RowY(3)}, {WM_LBUTTONUP, kCol0, -3}}, {}, 3},
      {"pressed on the blank area, released on a cell",
       4,
       {{WM_LBUTTONDOWN, kCol0, blankY}, {WM_LBUTTONUP, kCol0, RowY(1)}},
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillRows(c.rows);
    if (c.rows > 2) Click(kCol0, RowY(2));
    Forget();
    for (const Step& s : c.steps) Post(s.msg, s.x, s.y);
    Pump();
    EXPECT_EQ(heard_.codes, c.codes);
    EXPECT_EQ(gridctl::CurrentRow(grid_), c.currentRow);
    for (size_t i = 0; i < heard_.codes.size(); ++i) {
      EXPECT_EQ(heard_.ids[i], static_cast<UINT_PTR>(kGridId));
      EXPECT_EQ(heard_.senders[i], grid_);
    }
    EXPECT_NE(GetCapture(), grid_);
  }
}

TEST_F(GridControl, DoubleClickIsReportedBeforeItMovesTheFocus) {
  FillRows(5);
  Click(kCol0, RowY(1));
  Forget();
  // Sent directly to row 3 while row 1 is current. The parent must still read row 1 inside the
  // notification; afterwards row 3 and column 2 have the focus.
  SendMessageA(grid_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(kCol2, RowY(3)));
  SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(kCol2, RowY(3)));
  ASSERT_EQ(heard_.codes, std::vector<UINT>{NM_DBLCLK});
  EXPECT_EQ(heard_.currentRowAtNotify[0], 1);
  EXPECT_EQ(gridctl::CurrentRow(grid_), 3);
  EXPECT_EQ(gridctl::ModelOf(grid_)->focusCol, 2);
}

TEST_F(GridControl, HeaderPressFocusesRowOneOfThatColumn) {
  FillRows(30);
  SendMessageA(grid_, WM_VSCROLL, SB_BOTTOM, 0);
  // Makes sure the grid really is scrolled; otherwise finding row 1 on top at the end would prove
  // nothing.
  ASSERT_GT(TopRow(), 1);
  Click(kCol1, 3);
  EXPECT_EQ(gridctl::CurrentRow(grid_), 1);
  EXPECT_EQ(gridctl::ModelOf(grid_)->focusCol, 1);
  EXPECT_EQ(TopRow(), 1);
  EXPECT_EQ(ScrollBar().nPos, 0);
  EXPECT_EQ(heard_.codes, std::vector<UINT>{NM_CLICK});
}

TEST_F(GridControl, DroppedFilesReachTheParentAsOneText) {
  const std::string gbkPath = "C:\\\xD3\xCE\xCF\xB7\\\xB7\xFE\xCE\xF1\xC6\xF7.ini";  // C:\游戏\服务器.ini
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> texts;  // what the parent receives; none for an empty drop
  } cases[] = {
      {"three items",
       {"C:\\zone1", "D:\\game\\server.exe", gbkPath},
       {"C:\\zone1\r\nD:\\game\\server.exe\r\n" + gbkPath + "\r\n"}},
      {"one item", {gbkPath}, {gbkPath}},
      {"one folder", {"C:\\zone1"}, {"C:\\zone1"}},
      {"nothing", {}, {}},
  };
  gridctl::AcceptDrops(grid_);
  EXPECT_NE(GetWindowLongA(grid_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    testing_support::DropFiles(grid_, c.paths);
    EXPECT_EQ(heard_.dropTexts, c.texts);
    std::vector<UINT> codes(c.texts.size(), gridctl::kGridFilesDropped);
    EXPECT_EQ(heard_.codes, codes);
    for (UINT_PTR id : heard_.ids) EXPECT_EQ(id, static_cast<UINT_PTR>(kGridId));
  }
}

// The client height 224 less the header's 21 leaves 203 pixels, enough for 9 full rows of 21. The
// last possible top row is therefore 29 - 9 + 1 = 21.
TEST_F(GridControl, KeysMoveTheCurrentRowAndKeepItInView) {
  // 29 data rows, 9 of them shown at once.
  struct Case {
    const char* name;
    int fromRow, fromTop;  // fromRow -1: no current row
    WPARAM key;
    // The view moves no further than needed. Page down from row 1 leads to row 10, which fits as
    // the last shown row when row 2 is on top; page up from 15 leads to 6, above the view, so 6
    // becomes the top.
    int expectRow, expectTop;
  } cases[] = {
      {"down", 2, 1, VK_DOWN, 3, 1},
      {"up", 2, 1, VK_UP, 1, 1},
      {"down without a current row", -1, 1, VK_DOWN, 1, 1},
      {"down below the last shown row", 9, 1, VK_DOWN, 10, 2},
      {"up above the first shown row", 12, 12, VK_UP, 11, 11},
      {"down at the last row", 29, 21, VK_DOWN, 29, 21},
      {"page down", 1, 1, VK_NEXT, 10, 2},
      {"page up", 15, 10, VK_PRIOR, 6, 6},
      {"end", 3, 1, VK_END, 29, 21},
      {"home", 29, 21, VK_HOME, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillRows(30);
    // Sets the start directly in the model, after FillRows has made the rows it refers to. Without
    // a current row the column is -1 as well.
    grid::Model* m = gridctl::ModelOf(grid_);
    m->focusRow = c.fromRow;
    m->focusCol = c.fromRow == -1 ? -1 : 0;
    grid::ScrollTo(*m, c.fromTop, 9);
    Forget();
    SendMessageA(grid_, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(gridctl::CurrentRow(grid_), c.expectRow);
    EXPECT_EQ(TopRow(), c.expectTop);
    EXPECT_EQ(ScrollBar().nPos, c.expectTop - 1);
    // Moving by keyboard tells the parent nothing.
    EXPECT_TRUE(heard_.codes.empty());
  }
}

TEST_F(GridControl, ScrollBarFollowsTheRowsAndScrollsThem) {
  FillRows(30);
  SCROLLINFO si = ScrollBar();
  EXPECT_EQ(si.nMin, 0);
  // Positions start at 0, so the bar's position is the top row less 1.
  EXPECT_EQ(si.nMax, 28);  // 29 data rows
  EXPECT_EQ(si.nPage, 9u);
  EXPECT_EQ(si.nPos, 0);

  // The steps build on each other: the tops run 10, 11, 21, 21, 20, 11, 1. A thumb position of 25
  // lies past the last one, 28 - 9 + 1 = 20, and is held there, which makes the top row 21.
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wp;
    int expectTop;
  } steps[] = {
      {"page down", WM_VSCROLL, SB_PAGEDOWN, 10},
      {"line down", WM_VSCROLL, SB_LINEDOWN, 11},
      {"thumb past the end", WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 25), 21},
      {"line down at the end", WM_VSCROLL, SB_LINEDOWN, 21},
      {"line up", WM_VSCROLL, SB_LINEUP, 20},
      {"page up", WM_VSCROLL, SB_PAGEUP, 11},
      {"top", WM_VSCROLL, SB_TOP, 1},
  };
  for (const Case& c : steps) {
    SCOPED_TRACE(c.name);
    SendMessageA(grid_, c.msg, c.wp, 0);
    EXPECT_EQ(TopRow(), c.expectTop);
    EXPECT_EQ(ScrollBar().nPos, c.expectTop - 1);
  }

  // The lines per notch are a user setting, so the expected row is computed from it; 3 stands if
  // the query fails.
  UINT lines = 3;
  SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  SendMessageA(grid_, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(100, 100));
  EXPECT_EQ(TopRow(), 1 + static_cast<int>(lines));
  // The grid has to remember this part of a notch, since the next half completes it and brings the
  // view back to row 1.
  SendMessageA(grid_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);  // half a notch
  EXPECT_EQ(TopRow(), 1 + static_cast<int>(lines));
  SendMessageA(grid_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);
  EXPECT_EQ(TopRow(), 1);

  // A press lands on the row shown there, not on the row of that index.
  SendMessageA(grid_, WM_VSCROLL, SB_PAGEDOWN, 0);
  Click(kCol0, RowY(1));
  EXPECT_EQ(gridctl::CurrentRow(grid_), 10);
  EXPECT_EQ(gridctl::CellText(grid_, 10, 0), "r10");

  // Fewer rows bring the scroll position back and disable the bar.
  gridctl::DeleteRow(grid_, 29);
  EXPECT_EQ(ScrollBar().nMax, 27);
  // The three rows left fit in the view, so a top row from the earlier scrolling would show blank
  // space.
  gridctl::SetRowCount(grid_, 4);
  EXPECT_EQ(TopRow(), 1);
  si = ScrollBar();
  EXPECT_EQ(si.nMax, 2);
  EXPECT_EQ(si.nPos, 0);
  RECT client{};
  GetClientRect(grid_, &client);
  EXPECT_EQ(client.right, 513);  // the bar stays, disabled
}

// Draws the grid into a bitmap through WM_PRINTCLIENT, the same drawing as WM_PAINT.
struct Snapshot {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;

  // The message is handled before SendMessageA returns, so the bitmap is complete when the
  // constructor ends, whether or not the window is covered on the screen.
  explicit Snapshot(HWND grid) {
    RECT rc{};
    GetClientRect(grid, &rc);
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would give one without colours.
    bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    SendMessageA(grid, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  }
  ~Snapshot() {
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels of the rectangle that are not `background`: where text was drawn.
  int Inked(RECT rc, COLORREF background) const {
    // Counts by difference from the background, which also catches the blended edge pixels of
    // smoothed letters.
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += At(x, y) != background;
    return n;
  }
  // Looks for one exact colour; blended edge pixels do not count.
  bool Has(RECT rc, COLORREF colour) const {
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (At(x, y) == colour) return true;
    return false;
  }
};

TEST_F(GridControl, PaintsHeaderCellsLinesColoursAndTheCurrentRow) {
  FillRows(4);
  // Empties the cells so that the sampled points hit background and not letters.
  for (int r = 1; r < 4; ++r) gridctl::SetCellText(grid_, r, 0, "");
  const COLORREF red = RGB(230, 20, 20);
  gridctl::SetCellBackground(grid_, 2, 1, red);
  gridctl::SetCellBackground(grid_, 3, 2, red);
  Click(kCol0, RowY(2));
  Snapshot shot(grid_);

  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The columns start at 0, 256 and 317, and the lines after them stand at 255, 316 and 512. The
  // line under row 1 is the last pixel of its strip, 2 * 21 - 1 = 41. A cell's own colour wins
  // over the highlight of the current row.
  struct Case {
    const char* name;
    int x, y;
    COLORREF expect;
  } cases[] = {
      {"header", 200, 10, GetSysColor(COLOR_BTNFACE)},
      {"line right of column 0", 255, RowY(1), RGB(192, 192, 192)},
      {"line right of column 2", 512, RowY(1), RGB(192, 192, 192)},
      {"line below row 1", kCol0, 2 * kPitch - 1, RGB(192, 192, 192)},
      {"plain cell", kCol0, RowY(1), window},
      {"current row", kCol0, RowY(2), highlight},
      {"current row, last column", kCol2, RowY(2), highlight},
      {"own colour on the current row", kCol1, RowY(2), red},
      {"own colour", kCol2 + 50, RowY(3), red},
      {"below the last row", kCol0, RowY(6), window},
  };
  for (const Case& c : cases) EXPECT_EQ(shot.At(c.x, c.y), c.expect) << c.name;
}

TEST_F(GridControl, TextStaysInItsCellAndTurnsGreyWhenDisabled) {
  FillRows(2);
  gridctl::SetCellText(grid_, 1, 0, "");
  gridctl::SetCellText(grid_, 1, 1, std::string(40, 'W'));  // far wider than 60 pixels
  // Leaves out the grid lines around the cell, since their pixels would count as text. No row is
  // current here, so the plain window colour is the background.
  const RECT column1{256, kPitch + 1, 255 + 1 + 60, 2 * kPitch - 2};
  const RECT column0{255 - 60, kPitch + 1, 255, 2 * kPitch - 2};  // centred text spills both ways
  const RECT column2{317, kPitch + 1, 317 + 60, 2 * kPitch - 2};
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  {
    Snapshot shot(grid_);
    EXPECT_GT(shot.Inked(column1, window), 0);
    EXPECT_EQ(shot.Inked(column0, window), 0);
    EXPECT_EQ(shot.Inked(column2, window), 0);
    EXPECT_TRUE(shot.Has(column1, GetSysColor(COLOR_WINDOWTEXT)));
  }
  // Same text and place as before; only the colour may change.
  EnableWindow(grid_, FALSE);
  {
    Snapshot shot(grid_);
    EXPECT_FALSE(shot.Has(column1, GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_TRUE(shot.Has(column1, GetSysColor(COLOR_GRAYTEXT)));
  }
}

TEST_F(GridControl, FontComesFromWmSetFont) {
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(grid_, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  HFONT big = CreateFontA(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  FillRows(2);
  gridctl::SetCellText(grid_, 1, 0, "WWWWWWWW");
  const RECT cell0{0, kPitch, 255, 2 * kPitch - 1};
  int before = Snapshot(grid_).Inked(cell0, GetSysColor(COLOR_WINDOW));
  SendMessageA(grid_, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0)), big);
  int after = Snapshot(grid_).Inked(cell0, GetSysColor(COLOR_WINDOW));
  EXPECT_GT(after, before);  // the larger, bolder letters cover more pixels
  DestroyWindow(host_);      // the grid goes before the font it uses
  host_ = nullptr;
  DeleteObject(big);
}

// Hostile texts through a real file whose name is GBK: 任务表.kvg in the temp folder.
TEST_F(GridControl, SavesAndLoadsThroughAFile) {
  const std::string path = TempPath("\xC8\xCE\xCE\xF1\xB1\xED.kvg");
  DeleteFileA(path.c_str());
  FillRows(4);
  gridctl::SetCellText(grid_, 1, 1, "a\r\nb|c\td");
  gridctl::SetCellText(grid_, 2, 2, std::string("nul\0in", 6));
  gridctl::SetCellText(grid_, 3, 2, "\xD6\xD0\xCE\xC4");
  gridctl::SetCellText(grid_, 0, 2, "renamed");
  const grid::Model saved = *gridctl::ModelOf(grid_);
  // An older, longer file is replaced, not overwritten in place.
  WriteRaw(path, std::string(100000, 'x'));
  ASSERT_TRUE(gridctl::SaveToFile(grid_, path));
  EXPECT_EQ(ReadRaw(path), grid::Save(saved));
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(936, 0, path.c_str(), -1, wide, MAX_PATH);
  EXPECT_NE(GetFileAttributesW(wide), INVALID_FILE_ATTRIBUTES) << "the file has the GBK name";

  gridctl::ResetToDesign(grid_);
  gridctl::SetRowCount(grid_, 9);
  Click(kCol0, RowY(5));
  ASSERT_TRUE(gridctl::LoadFromFile(grid_, path));
  ASSERT_EQ(gridctl::RowCount(grid_), 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(gridctl::CellText(grid_, r, c), grid::CellText(saved, r, c)) << r << "," << c;
  EXPECT_EQ(gridctl::CurrentRow(grid_), -1);
  EXPECT_EQ(ScrollBar().nMax, 2);
  DeleteFileA(path.c_str());
}

TEST_F(GridControl, DamagedOrMissingFilesLeaveTheGridAsItWas) {
  const std::string good = TempPath("kvt-grid-good.kvg");
  const std::string bad = TempPath("kvt-grid-bad.kvg");
  FillRows(3);
  // A valid file, needed as the source for the truncated case.
  ASSERT_TRUE(gridctl::SaveToFile(grid_, good));
  const std::string file = ReadRaw(good);

  // Makes the grid differ from the good file, so a load that wrote cells while still reading would
  // show up in the comparison.
  FillRows(6);
  gridctl::SetCellText(grid_, 4, 2, "keep");
  Click(kCol2, RowY(4));
  const std::string before = grid::Save(*gridctl::ModelOf(grid_));
  struct Case {
    const char* name;
    std::string bytes;  // written to the file; null: no file at all
    // Decides whether a file is written; "missing" and "empty" both have no bytes and differ only
    // here.
    bool exists;
  } cases[] = {
      {"missing", "", false},
      {"empty", "", true},
      {"truncated", file.substr(0, file.size() - 3), true},
      {"garbage", "KVTGRID 1\r\n9 3\r\n\xFF\xFE garbage", true},
      {"foreign", "[server]\r\nport=7000\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the previous case, which "missing" depends on.
    DeleteFileA(bad.c_str());
    if (c.exists) WriteRaw(bad, c.bytes);
    EXPECT_FALSE(gridctl::LoadFromFile(grid_, bad));
    EXPECT_EQ(grid::Save(*gridctl::ModelOf(grid_)), before);
    // A refused load must also keep the current row and column, not just the cell texts.
    EXPECT_EQ(gridctl::CurrentRow(grid_), 4);
    EXPECT_EQ(gridctl::ModelOf(grid_)->focusCol, 2);
  }
  // A file that cannot be created is reported by the return value.
  EXPECT_FALSE(gridctl::SaveToFile(grid_, TempPath("no-such-folder\\x.kvg")));
  DeleteFileA(good.c_str());
  DeleteFileA(bad.c_str());
}

}  // namespace
