// The grid control: a window of class "KvtGrid" that shows a grid::Model. The operator
// picks cells and scrolls; only the program changes the texts.
//
// Create it with CreateWindowExA(0, kGridClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP |
// WS_VSCROLL, ..., parent, (HMENU)id, instance, (LPVOID)&layout), where layout is the
// grid::Layout of its design. The control owns its model. Every function here must be
// called on the thread that owns the control.
//
// The control tells its parent what the operator did through WM_NOTIFY:
//   kGridClicked        the left button was released after a press on a cell (not for the
//                       release that ends a double click);
//   kGridDoubleClicked  a double click anywhere on the grid, sent before the grid handles
//                       it, so the focused row is still the one the first click chose;
//   kGridFilesDropped   files or folders dropped from the shell (see GridDropNotify).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/grid_model.h"

namespace gridctl {

inline constexpr const char* kGridClass = "KvtGrid";

inline constexpr UINT kGridClicked = NM_CLICK;
inline constexpr UINT kGridDoubleClicked = NM_DBLCLK;
inline constexpr UINT kGridFilesDropped = 0x8001;  // an application code, outside NM_*

struct GridDropNotify {
  NMHDR hdr;
  // The full path of the one dropped item, or every dropped path followed by CR LF.
  const std::string* text;
};

bool RegisterGridClass(HINSTANCE instance);

// The model of a grid window, or null when the handle is not a grid.
grid::Model* ModelOf(HWND grid);

// Operations: each changes the model and repaints the control.
int RowCount(HWND grid);
void SetRowCount(HWND grid, int rows);
std::string CellText(HWND grid, int row, int col);
void SetCellText(HWND grid, int row, int col, const std::string& text);
void SetCellBackground(HWND grid, int row, int col, COLORREF colour);
int CurrentRow(HWND grid);
void DeleteRow(HWND grid, int row);
void ResetToDesign(HWND grid);
bool SaveToFile(HWND grid, const std::string& path);  // replaces the file
bool LoadFromFile(HWND grid, const std::string& path);

// Makes the grid accept files dropped from the shell (WM_DROPFILES).
void AcceptDrops(HWND grid);

}  // namespace gridctl
