#include "platform/grid_control.h"

#include <windows.h>

#include <shellapi.h>

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "platform/handles.h"
#include "platform/scope_exit.h"
#include "platform/system.h"

namespace gridctl {
namespace {

constexpr COLORREF kLineColour = RGB(192, 192, 192);
constexpr int kTextPadding = 3;

// Everything one grid window keeps between messages; OnCreate allocates it and WM_NCDESTROY
// deletes it.
struct GridState {
  grid::Model model;
  HFONT font = nullptr;  // not owned: WM_SETFONT leaves the font with the sender
  // Set while a press that hit a cell is held; the release or a loss of the capture clears it.
  bool pressedOnCell = false;
  // Marks the second press of a double click, so that its release is not reported as one more
  // click.
  bool releaseEndsDoubleClick = false;
  int wheelRemainder = 0;  // fine-grained wheels send less than one notch at a time
};

// Declared ahead because StateOf compares a window's class procedure with it.
LRESULT CALLBACK GridProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Null before WM_NCCREATE has stored the state and again after WM_NCDESTROY has cleared it.
GridState* Slot(HWND hwnd) { return reinterpret_cast<GridState*>(GetWindowLongPtrA(hwnd, 0)); }

// The extra window bytes are only ours on windows of our class, so check the class
// procedure before reading them.
GridState* StateOf(HWND hwnd) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return nullptr;
  // The class's procedure is compared, not the window's, so a grid that has been subclassed is
  // still recognised.
  auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(hwnd, GCLP_WNDPROC));
  if (proc != &GridProc) return nullptr;
  return Slot(hwnd);
}

HFONT EffectiveFont(const GridState& s) {
  return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int VisibleRows(HWND hwnd, const grid::Model& m) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return grid::VisibleDataRows(m, rc.bottom);
}

// The bar stays even when every row fits (SIF_DISABLENOSCROLL): the layouts give the
// columns exactly the width left of it, so it must not come and go.
void UpdateScrollBar(HWND hwnd, const grid::Model& m) {
  // The model's row 0 is the fixed header and does not scroll. The bar counts from 0 and topRow
  // from 1: with 50 data rows and 10 visible, the range is 0 to 49 and the last thumb position 40,
  // which stands for topRow 41.
  int dataRows = grid::RowCount(m) - 1;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, dataRows - 1);
  si.nPage = static_cast<UINT>(std::max(1, VisibleRows(hwnd, m)));
  si.nPos = m.topRow - 1;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// After any change: the scroll position may have gone out of range (fewer rows, a taller
// window), and the bar and the picture follow the model.
void Refresh(HWND hwnd, GridState& s) {
  grid::ScrollTo(s.model, s.model.topRow, VisibleRows(hwnd, s.model));
  UpdateScrollBar(hwnd, s.model);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// SendMessageA returns after the parent's handler has run, and that handler may destroy this grid.
// Callers therefore notify last or look the state up again afterwards.
void Notify(HWND hwnd, UINT code) {
  NMHDR hdr{};
  hdr.hwndFrom = hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  hdr.code = code;
  if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

// ---- painting ----

struct CellLook {
  COLORREF background;
  COLORREF text;
};

CellLook LookOf(const grid::Model& m, int row, int col, bool enabled) {
  CellLook look{GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
  // A cell's own colour wins over the current row's highlight, so such a cell looks the same
  // whether its row is chosen or not. A disabled grid greys the text in both cases.
  std::optional<uint32_t> own = grid::CellBackground(m, row, col);
  if (own) {
    look.background = *own;
  } else if (row == grid::CurrentRow(m)) {
    look = {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
  }
  if (!enabled) look.text = GetSysColor(COLOR_GRAYTEXT);
  return look;
}

void Fill(HDC dc, const RECT& rc, COLORREF colour) {
  // This brush is created here and freed by its wrapper. The brushes from GetSysColorBrush used
  // elsewhere belong to the system and must not be deleted.
  ui::GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
  FillRect(dc, &rc, brush.get());
}

void DrawCellText(HDC dc, RECT rc, const std::string& text, grid::Align align, COLORREF colour) {
  if (text.empty()) return;
  // DT_NOPREFIX shows an '&' in the text as it is instead of underlining the character after it.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (align == grid::Align::Center) {
    format |= DT_CENTER;
  } else {
    rc.left += kTextPadding;
  }
  SetTextColor(dc, colour);
  // DrawTextA clips to the rectangle unless told otherwise, so a long text stays in its cell.
  DrawTextA(dc, text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)), &rc, format);
}

void DrawHeaderCell(HDC dc, RECT rc, const grid::Model& m, int col, bool enabled) {
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
  COLORREF text = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  DrawCellText(dc, rc, grid::CellText(m, 0, col), m.design.columns[col].align, text);
}

void DrawDataCell(HDC dc, RECT rc, const grid::Model& m, int row, int col, bool enabled) {
  CellLook look = LookOf(m, row, col, enabled);
  Fill(dc, rc, look.background);
  DrawCellText(dc, rc, grid::CellText(m, row, col), m.design.columns[col].align, look.text);
}

// One row at height `top`: each cell, then its grid lines right of and below it.
void DrawRow(HDC dc, const grid::Model& m, int row, int top, bool enabled, bool focused) {
  const int height = std::max(0, m.design.rowHeight);
  int left = 0;
  for (int col = 0; col < static_cast<int>(m.design.columns.size()); ++col) {
    const int width = std::max(0, m.design.columns[col].width);
    RECT cell{left, top, left + width, top + height};
    // The cell plus the line to its right and below. It is filled with the line colour first, then
    // the cell is drawn over it, which leaves just the two strips visible.
    RECT pitch{left, top, left + width + grid::kGridLine, top + height + grid::kGridLine};
    Fill(dc, pitch, kLineColour);
    if (row == 0) {
      DrawHeaderCell(dc, cell, m, col, enabled);
    } else {
      DrawDataCell(dc, cell, m, row, col, enabled);
    }
    // Comes after the cell's contents, since DrawFocusRect inverts the pixels already there;
    // drawing it a second time would remove it.
    if (focused && row == m.focusRow && col == m.focusCol) DrawFocusRect(dc, &cell);
    left = pitch.right;
  }
}

void DrawGrid(HWND hwnd, const GridState& s, HDC dc, const RECT& client) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  ui::SelectedObject font(dc, EffectiveFont(s));
  SetBkMode(dc, TRANSPARENT);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const bool focused = GetFocus() == hwnd;
  const grid::Model& m = s.model;
  const int pitch = std::max(0, m.design.rowHeight) + grid::kGridLine;

  DrawRow(dc, m, 0, 0, enabled, focused);
  int top = pitch;
  for (int row = std::max(1, m.topRow); row < grid::RowCount(m) && top < client.bottom; ++row) {
    DrawRow(dc, m, row, top, enabled, focused);
    top += pitch;
  }
}

// Drawn into a bitmap first and copied in one go: filling every cell straight on the
// screen flickers while the lists scroll and update.
void Paint(HWND hwnd, const GridState& s) {
  PAINTSTRUCT ps{};
  HDC screen = BeginPaint(hwnd, &ps);
  ui::ScopeExit endPaint([&] { EndPaint(hwnd, &ps); });
  RECT client{};
  GetClientRect(hwnd, &client);
  if (screen == nullptr || client.right <= 0 || client.bottom <= 0) return;

  ui::MemoryDc memory(screen);
  ui::GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen, client.right, client.bottom));
  if (!memory || bitmap.get() == nullptr) {
    DrawGrid(hwnd, s, screen, client);  // flicker rather than a blank grid
    return;
  }
  // Deselected before the bitmap is deleted: the owners end in the reverse order.
  ui::SelectedObject selected(memory.get(), bitmap.get());
  DrawGrid(hwnd, s, memory.get(), client);
  BitBlt(screen, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
}

// ---- input ----

void OnPress(HWND hwnd, LPARAM lp, bool endsInDoubleClick) {
  SetFocus(hwnd);
  // Losing the focus runs other windows' code, which may have destroyed this one.
  GridState* s = StateOf(hwnd);
  if (s == nullptr) return;
  // Only a button still held down is followed: a handler of the double click may have shown
  // a message box whose own loop took the release, and a capture then would keep the mouse
  // from every other window until the next click.
  if (GetKeyState(VK_LBUTTON) < 0) SetCapture(hwnd);
  s->pressedOnCell = grid::PressAt(s->model, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  s->releaseEndsDoubleClick = endsInDoubleClick;
  Refresh(hwnd, *s);
}

void OnRelease(HWND hwnd, GridState& s, LPARAM lp) {
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // A click needs a press on a cell and a release inside the client area. The release is not
  // compared with the pressed cell, so sliding to another cell still counts.
  const bool clicked = s.pressedOnCell && !s.releaseEndsDoubleClick && PtInRect(&client, pt);
  // Both flags are settled before ReleaseCapture, which sends WM_CAPTURECHANGED back into this
  // window, and before Notify, after which s may be gone.
  s.pressedOnCell = false;
  s.releaseEndsDoubleClick = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (clicked) Notify(hwnd, kGridClicked);
}

void OnDoubleClick(HWND hwnd, LPARAM lp) {
  // The parent acts on the row the first click chose, so it hears of the double click
  // before the second press moves anything.
  Notify(hwnd, kGridDoubleClicked);
  // OnPress fetches the state anew, so a parent that closed the grid during the notification does
  // no harm. Over a whole double click on a cell the parent hears one kGridClicked, from the first
  // release, and one kGridDoubleClicked.
  OnPress(hwnd, lp, true);
}

bool OnKey(HWND hwnd, GridState& s, WPARAM key) {
  const int visible = VisibleRows(hwnd, s.model);
  int delta = 0;
  switch (key) {
    case VK_UP:
      delta = -1;
      break;
    case VK_DOWN:
      delta = 1;
      break;
    case VK_PRIOR:
      delta = -std::max(1, visible);
      break;
    case VK_NEXT:
      delta = std::max(1, visible);
      break;
    case VK_HOME:
      delta = INT_MIN;
      break;
    case VK_END:
      delta = INT_MAX;
      break;
    default:
      return false;
  }
  grid::MoveFocus(s.model, delta, visible);
  Refresh(hwnd, s);
  return true;
}

void OnVScroll(HWND hwnd, GridState& s, WPARAM wp) {
  const int visible = VisibleRows(hwnd, s.model);
  const int page = std::max(1, visible);
  long long top = s.model.topRow;
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      top -= 1;
      break;
    case SB_LINEDOWN:
      top += 1;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_TOP:
      top = 1;
      break;
    case SB_BOTTOM:
      top = INT_MAX;
      break;
    case SB_THUMBTRACK: {
      // The 16 bits of the message's position would cut long lists short while dragging.
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(hwnd, SB_VERT, &si);
      top = si.nTrackPos + 1;
      break;
    }
    case SB_THUMBPOSITION:
      top = HIWORD(wp) + 1;
      break;
    default:
      return;
  }
  grid::ScrollTo(s.model, static_cast<int>(std::clamp<long long>(top, INT_MIN, INT_MAX)), visible);
  Refresh(hwnd, s);
}

void OnWheel(HWND hwnd, GridState& s, WPARAM wp) {
  // Stays at 3 when the system setting cannot be read. A setting of 0 makes the step 0, and the
  // wheel then scrolls nothing.
  UINT lines = 3;
  SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int visible = VisibleRows(hwnd, s.model);
  const int step = lines == WHEEL_PAGESCROLL ? std::max(1, visible) : static_cast<int>(std::min(lines, 1000u));
  s.wheelRemainder += GET_WHEEL_DELTA_WPARAM(wp);
  // One notch is 120: three messages of 50 add up to 150 by the third, which gives one notch and
  // keeps 30. Division and remainder both round towards zero, so the other direction works alike
  // with negative values.
  const int notches = s.wheelRemainder / WHEEL_DELTA;
  s.wheelRemainder %= WHEEL_DELTA;
  if (notches == 0) return;
  // Turning the wheel away from the user gives a positive delta and must lower topRow.
  long long top = static_cast<long long>(s.model.topRow) - static_cast<long long>(notches) * step;
  grid::ScrollTo(s.model, static_cast<int>(std::clamp<long long>(top, INT_MIN, INT_MAX)), visible);
  Refresh(hwnd, s);
}

std::string DroppedText(HDROP drop) {
  // DragFinish must run whatever happens while the names are read.
  ui::ScopeExit finish([drop] { DragFinish(drop); });
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::string path(length + 1, '\0');
    UINT copied = DragQueryFileA(drop, i, path.data(), length + 1);
    path.resize(std::min(copied, length));
    paths.push_back(std::move(path));
  }
  if (paths.size() == 1) return paths[0];
  std::string text;
  for (const std::string& path : paths) text += path + "\r\n";
  return text;
}

void OnDropFiles(HWND hwnd, HDROP drop) {
  const std::string text = DroppedText(drop);
  if (text.empty()) return;  // nothing was dropped
  GridDropNotify note{};
  note.hdr.hwndFrom = hwnd;
  note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  note.hdr.code = kGridFilesDropped;
  // Points at a local string, so it is valid during the SendMessageA call only; a receiver that
  // needs the text later must copy it.
  note.text = &text;
  if (HWND parent = GetParent(hwnd)) {
    SendMessageA(parent, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
  }
}

LRESULT OnCreate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
  // The creator passes the column layout as the last argument of CreateWindowEx; null gives a grid
  // with a default layout.
  const auto* layout = static_cast<const grid::Layout*>(create->lpCreateParams);
  auto state = std::make_unique<GridState>();
  state->model = grid::MakeModel(layout ? *layout : grid::Layout{});
  // Ownership passes from the unique_ptr to the window here; until then an exception frees the
  // state by itself.
  SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state.release()));
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) return OnCreate(hwnd, msg, wp, lp);
  GridState* s = Slot(hwnd);
  // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when there is no state
  // yet.
  if (s == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);

  switch (msg) {
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so a lookup during or after it finds null and not a
      // dangling pointer.
      SetWindowLongPtrA(hwnd, 0, 0);
      delete s;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CREATE:
    case WM_SIZE:
      Refresh(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      Paint(hwnd, *s);
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(hwnd, &client);
      DrawGrid(hwnd, *s, reinterpret_cast<HDC>(wp), client);
      return 0;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // The low word of lp is the sender's request to redraw at once.
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(EffectiveFont(*s));
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SYSCOLORCHANGE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move between its controls, and OnKey
      // would not see them. Tab stays with the dialog.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (OnKey(hwnd, *s, wp)) return 0;
      break;
    case WM_VSCROLL:
      OnVScroll(hwnd, *s, wp);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(hwnd, *s, wp);
      return 0;
    case WM_LBUTTONDOWN:
      OnPress(hwnd, lp, false);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(hwnd, lp);
      return 0;
    case WM_LBUTTONUP:
      OnRelease(hwnd, *s, lp);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse in the middle of a press: that press is no click.
      if (reinterpret_cast<HWND>(lp) != hwnd) s->pressedOnCell = false;
      return 0;
    case WM_DROPFILES:
      OnDropFiles(hwnd, reinterpret_cast<HDROP>(wp));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK GridProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // An exception cannot unwind through the system's frames; a lost message is the lesser harm.
  try {
    return Handle(hwnd, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

}  // namespace

bool RegisterGridClass(HINSTANCE instance) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof(existing);
  // Makes repeated calls harmless: a class already registered for this instance counts as success.
  if (GetClassInfoExA(instance, kGridClass, &existing)) return true;

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  // Without CS_DBLCLKS the second press would come as another WM_LBUTTONDOWN, and OnDoubleClick
  // would not run.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = GridProc;
  // Room for the one pointer that Slot reads; the system sets these bytes to zero, which serves as
  // "no state yet".
  wc.cbWndExtra = sizeof(GridState*);
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kGridClass;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The model stays the window's property and dies with it. Whoever changes it through this pointer
// gets no redraw and no scroll bar update.
grid::Model* ModelOf(HWND grid) {
  GridState* s = StateOf(grid);
  return s ? &s->model : nullptr;
}

int RowCount(HWND grid) {
  GridState* s = StateOf(grid);
  return s ? grid::RowCount(s->model) : 0;
}

void SetRowCount(HWND grid, int rows) {
  if (GridState* s = StateOf(grid)) {
    grid::SetRowCount(s->model, rows);
    Refresh(grid, *s);
  }
}

std::string CellText(HWND grid, int row, int col) {
  GridState* s = StateOf(grid);
  return s ? grid::CellText(s->model, row, col) : std::string();
}

// A cell's text or colour leaves the rows and the scroll bar alone; filling a list cell by
// cell should not redraw the bar each time.
void SetCellText(HWND grid, int row, int col, const std::string& text) {
  if (GridState* s = StateOf(grid)) {
    if (grid::SetCellText(s->model, row, col, text)) InvalidateRect(grid, nullptr, FALSE);
  }
}

void SetCellBackground(HWND grid, int row, int col, COLORREF colour) {
  if (GridState* s = StateOf(grid)) {
    if (grid::SetCellBackground(s->model, row, col, colour)) InvalidateRect(grid, nullptr, FALSE);
  }
}

int CurrentRow(HWND grid) {
  GridState* s = StateOf(grid);
  return s ? grid::CurrentRow(s->model) : -1;
}

void DeleteRow(HWND grid, int row) {
  if (GridState* s = StateOf(grid)) {
    grid::DeleteRow(s->model, row);
    Refresh(grid, *s);
  }
}

void ResetToDesign(HWND grid) {
  if (GridState* s = StateOf(grid)) {
    grid::ResetToDesign(s->model);
    Refresh(grid, *s);
  }
}

bool SaveToFile(HWND grid, const std::string& path) {
  GridState* s = StateOf(grid);
  if (s == nullptr) return false;
  try {
    return sys::WriteWholeFile(path, grid::Save(s->model));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool LoadFromFile(HWND grid, const std::string& path) {
  GridState* s = StateOf(grid);
  if (s == nullptr) return false;
  try {
    std::optional<std::string> bytes = sys::ReadWholeFile(path);
    if (!bytes || !grid::Load(s->model, *bytes)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  Refresh(grid, *s);
  return true;
}

void AcceptDrops(HWND grid) { DragAcceptFiles(grid, TRUE); }

}  // namespace gridctl
