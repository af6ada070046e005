// Reading and writing control properties. Every call may come from any thread: it is
// carried out on the thread that owns the control's window, and does nothing (or gives an
// empty or -1 result) when that window is not open.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/window_template.h"

namespace ui {

std::string Text(Control c);  // edit text, caption, combo edit field
void SetText(Control c, std::string_view text);
bool Checked(Control c);
void SetChecked(Control c, bool checked);
bool Enabled(Control c);
void SetEnabled(Control c, bool enabled);

// Combo boxes; positions count from 0, -1 is no selection.
int ComboCount(Control c);
void ComboAdd(Control c, std::string_view item);
void ComboDelete(Control c, int pos);
std::string ComboItem(Control c, int pos);
int ComboSelected(Control c);
void ComboSelect(Control c, int pos);  // past the last item: the last; raises no event

// Progress bar.
void ProgressSetRange(Control c, int maximum);
void ProgressSetPos(Control c, int pos);
int ProgressPos(Control c);
int ProgressMax(Control c);

// List views; rows count from 0; column 0 is the row's caption.
int ListRowCount(Control c);
void ListClear(Control c);
std::string ListCell(Control c, int row, int col);    // empty for a row that does not exist
int ListAppend(Control c, std::string_view caption);  // the new row's index
void ListSetCell(Control c, int row, int col, std::string_view text);
void ListDelete(Control c, int row);
int ListSelected(Control c);

// Grids; row 0 is the header.
int GridRowCount(Control c);
void GridSetRowCount(Control c, int rows);
std::string GridCell(Control c, int row, int col);
void GridSetCell(Control c, int row, int col, std::string_view text);
int GridCurrentRow(Control c);
void GridSetBackground(Control c, int row, int col, COLORREF colour);
COLORREF GridBackground(Control c, int row, int col);  // CLR_INVALID when none
void GridDeleteRow(Control c, int row);
void GridReset(Control c);
bool GridSave(Control c, const std::string& path);
bool GridLoad(Control c, const std::string& path);

// Drop targets: makes the target control's window accept dropped files.
bool RegisterDropTarget(Control dropTarget);

}  // namespace ui
