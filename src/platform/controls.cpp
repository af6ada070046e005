// Control properties, each read or write carried out on the control's own thread.
#include "platform/controls.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/grid_control.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace ui {
namespace {

// Runs f(hwnd) on the window's thread when the control has a window.
template <class F>
void OnControl(Control c, F&& f) {
  // The callers' lambdas fill locals by reference, so the call must have finished when
  // RunOnWindowThread returns. The handle is looked up inside it, on the owning thread, where the
  // window cannot be destroyed between lookup and use. If f does not run, the caller's starting
  // value is the result.
  RunOnWindowThread(c.window, [&] {
    if (HWND h = ControlWindow(c)) f(h);
  });
}

// The same, with the window's events held back while the program changes the control.
template <class F>
void QuietlyOnControl(Control c, F&& f) {
  RunOnWindowThread(c.window, [&] {
    if (HWND h = ControlWindow(c)) WithQuietWindow(c.window, [&] { f(h); });
  });
}

std::string WindowText(HWND h) {
  int n = GetWindowTextLengthA(h);
  // The extra byte takes the terminating NUL. The announced length may exceed the real one, so the
  // text is cut afterwards to the count that was copied.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

}  // namespace

std::string Text(Control c) {
  std::string out;
  OnControl(c, [&](HWND h) { out = WindowText(h); });
  return out;
}

void SetText(Control c, std::string_view text) {
  // A string_view need not end in a NUL, which the window message expects, so the text is copied
  // first.
  std::string s(text);
  QuietlyOnControl(c, [&](HWND h) { SetWindowTextA(h, s.c_str()); });
}

bool Checked(Control c) {
  bool out = false;
  // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
  OnControl(c, [&](HWND h) { out = SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED; });
  return out;
}

void SetChecked(Control c, bool checked) {
  QuietlyOnControl(c, [&](HWND h) { SendMessageA(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); });
}

bool Enabled(Control c) {
  bool out = false;
  OnControl(c, [&](HWND h) { out = IsWindowEnabled(h) != FALSE; });
  return out;
}

void SetEnabled(Control c, bool enabled) {
  OnControl(c, [&](HWND h) { EnableWindow(h, enabled ? TRUE : FALSE); });
}

int ComboCount(Control c) {
  int out = 0;
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0)); });
  return out;
}

void ComboAdd(Control c, std::string_view item) {
  std::string s(item);
  QuietlyOnControl(c, [&](HWND h) { SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())); });
}

void ComboDelete(Control c, int pos) {
  // Items behind pos move up by one, so a caller deleting several by position should go from the
  // last to the first.
  QuietlyOnControl(c, [&](HWND h) { SendMessageA(h, CB_DELETESTRING, pos, 0); });
}

std::string ComboItem(Control c, int pos) {
  std::string out;
  OnControl(c, [&](HWND h) {
    // The length leaves out the terminating NUL, hence the extra byte in the buffer. A position
    // without an item gives CB_ERR, and the result stays empty.
    LRESULT n = SendMessageA(h, CB_GETLBTEXTLEN, pos, 0);
    if (n == CB_ERR) return;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    n = SendMessageA(h, CB_GETLBTEXT, pos, reinterpret_cast<LPARAM>(buf.data()));
    if (n != CB_ERR) out.assign(buf.data(), static_cast<size_t>(n));
  });
  return out;
}

int ComboSelected(Control c) {
  int out = -1;
  // CB_ERR is -1, so "no selection" passes through as the documented result.
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0)); });
  return out;
}

void ComboSelect(Control c, int pos) {
  QuietlyOnControl(c, [&](HWND h) {
    int count = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0));
    // With 3 items, position 7 becomes 2. In an empty box any position from 0 up becomes -1, which
    // CB_SETCURSEL takes as clearing the selection.
    if (pos >= count) pos = count - 1;
    SendMessageA(h, CB_SETCURSEL, pos, 0);
  });
}

void ProgressSetRange(Control c, int maximum) {
  // The lower limit is 0. The 32-bit message is needed because PBM_SETRANGE packs both limits into
  // 16 bits each.
  OnControl(c, [&](HWND h) { SendMessageA(h, PBM_SETRANGE32, 0, maximum); });
}

void ProgressSetPos(Control c, int pos) {
  OnControl(c, [&](HWND h) { SendMessageA(h, PBM_SETPOS, pos, 0); });
}

int ProgressPos(Control c) {
  int out = 0;
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, PBM_GETPOS, 0, 0)); });
  return out;
}

int ProgressMax(Control c) {
  int out = 0;
  // FALSE asks for the upper limit as the return value; the null pointer says that no range
  // structure is to be filled.
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, PBM_GETRANGE, FALSE, 0)); });
  return out;
}

int ListRowCount(Control c) {
  int out = 0;
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)); });
  return out;
}

void ListClear(Control c) {
  QuietlyOnControl(c, [&](HWND h) { SendMessageA(h, LVM_DELETEALLITEMS, 0, 0); });
}

std::string ListCell(Control c, int row, int col) {
  std::string out;
  OnControl(c, [&](HWND h) {
    if (row < 0 || row >= SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)) return;
    // The list tells no length: a text that fills the buffer may have been cut, so the
    // buffer grows until the text leaves room to spare.
    for (size_t size = 1024;; size *= 2) {
      std::vector<char> buf(size);
      LVITEMA item{};
      item.iSubItem = col;
      item.pszText = buf.data();
      item.cchTextMax = static_cast<int>(buf.size());
      auto n = static_cast<size_t>(SendMessageA(h, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item)));
      if (n + 1 < size || size >= (1u << 30)) {
        out.assign(buf.data(), std::min(n, size - 1));
        return;
      }
    }
  });
  return out;
}

int ListAppend(Control c, std::string_view caption) {
  int out = -1;
  std::string s(caption);
  QuietlyOnControl(c, [&](HWND h) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    // An index equal to the row count places the row behind the last one. The list view returns
    // the index it really used, or -1 on failure.
    item.iItem = static_cast<int>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = s.data();
    out = static_cast<int>(SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  });
  return out;
}

void ListSetCell(Control c, int row, int col, std::string_view text) {
  std::string s(text);
  QuietlyOnControl(c, [&](HWND h) {
    LVITEMA item{};
    item.iSubItem = col;
    item.pszText = s.data();
    // The row travels in wParam; the structure supplies just the column and the text, so its mask
    // can stay 0.
    SendMessageA(h, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  });
}

void ListDelete(Control c, int row) {
  QuietlyOnControl(c, [&](HWND h) { SendMessageA(h, LVM_DELETEITEM, row, 0); });
}

int ListSelected(Control c) {
  int out = -1;
  // Starting at -1 includes row 0 in the search. With several rows selected the first one is
  // returned, with none -1.
  OnControl(c, [&](HWND h) { out = static_cast<int>(SendMessageA(h, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); });
  return out;
}

int GridRowCount(Control c) {
  int out = 0;
  OnControl(c, [&](HWND h) { out = gridctl::RowCount(h); });
  return out;
}

void GridSetRowCount(Control c, int rows) {
  // The grid functions do without WithQuietWindow because the grid notifies its parent on clicks,
  // double clicks and drops, not when the program changes it.
  OnControl(c, [&](HWND h) { gridctl::SetRowCount(h, rows); });
}

std::string GridCell(Control c, int row, int col) {
  std::string out;
  OnControl(c, [&](HWND h) { out = gridctl::CellText(h, row, col); });
  return out;
}

void GridSetCell(Control c, int row, int col, std::string_view text) {
  std::string s(text);
  OnControl(c, [&](HWND h) { gridctl::SetCellText(h, row, col, s); });
}

int GridCurrentRow(Control c) {
  int out = -1;
  OnControl(c, [&](HWND h) { out = gridctl::CurrentRow(h); });
  return out;
}

void GridSetBackground(Control c, int row, int col, COLORREF colour) {
  OnControl(c, [&](HWND h) { gridctl::SetCellBackground(h, row, col, colour); });
}

COLORREF GridBackground(Control c, int row, int col) {
  // This value remains when the window is closed, when it is not a grid and when the cell has no
  // colour of its own.
  COLORREF out = CLR_INVALID;
  OnControl(c, [&](HWND h) {
    if (grid::Model* m = gridctl::ModelOf(h))
      if (auto colour = grid::CellBackground(*m, row, col)) out = *colour;
  });
  return out;
}

void GridDeleteRow(Control c, int row) {
  OnControl(c, [&](HWND h) { gridctl::DeleteRow(h, row); });
}

void GridReset(Control c) {
  OnControl(c, [&](HWND h) { gridctl::ResetToDesign(h); });
}

bool GridSave(Control c, const std::string& path) {
  bool out = false;
  // The file is written on the window's thread, so the grid cannot change halfway through; the
  // window handles no input until it is done. GridLoad works the same way.
  OnControl(c, [&](HWND h) { out = gridctl::SaveToFile(h, path); });
  return out;
}

bool GridLoad(Control c, const std::string& path) {
  bool out = false;
  OnControl(c, [&](HWND h) { out = gridctl::LoadFromFile(h, path); });
  return out;
}

bool RegisterDropTarget(Control dropTarget) {
  const ControlSpec* spec = ControlSpecOf(dropTarget);
  if (!spec || spec->kind != Kind::DropTarget) return false;
  bool out = false;
  // The drop target itself gets no window call: its spec names another control of the same window,
  // and that one is made to accept files. The result is true once that control's window has been
  // found.
  OnControl(Control{dropTarget.window, spec->target}, [&](HWND h) {
    gridctl::AcceptDrops(h);
    out = true;
  });
  return out;
}

}  // namespace ui
