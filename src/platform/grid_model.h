// The cell grid behind the server list and the task list: the data, the focused cell,
// the press rules and the file format, free of any window so that it can be tested alone.
//
// Rows count from 0 and row 0 is the header; data rows are 1 to rows-1. Every row has
// one cell per design column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grid {

enum class Align { Left, Center };

struct Column {
  std::string title;
  int width = 64;
  Align align = Align::Left;
};

// The design layout: the columns and their header texts.
struct Layout {
  std::vector<Column> columns;
  int rowHeight = 20;
};

inline constexpr int kGridLine = 1;  // pixels between cells, right of and below each cell

// The cells lie row by row, header first, cell k being (row * columns + column). Their
// texts follow one another in one buffer and each cell keeps only where its text ends: a
// loaded server-list cache then takes about twice its file size, not a string per cell.
struct Model {
  Layout design;
  size_t rowCount = 0;                               // the header row included
  std::string texts;                                 // every cell's text, in cell order
  std::vector<uint32_t> ends;                        // per cell: where its text ends in `texts`
  std::vector<std::optional<uint32_t>> backgrounds;  // COLORREF 0x00BBGGRR per cell, none =
                                                     // window colour; empty while no cell has one
  int focusRow = -1;                                 // -1 or a data row; never the header
  int focusCol = -1;
  int topRow = 1;  // first data row shown below the header
};

Model MakeModel(Layout design);  // the header row only

// Every cell emptied and uncoloured, the header rebuilt from the design; the number of
// rows stays.
void ResetToDesign(Model& m);

int RowCount(const Model& m);  // counts the header row
// Writing n >= 1: empty rows appended or rows cut at the end; a focused row at or past n
// is cleared. A value below 1 is taken as 1.
void SetRowCount(Model& m, int n);

std::string CellText(const Model& m, int row, int col);  // empty outside the grid
// False outside the grid, and when all texts together would pass 4 GiB.
bool SetCellText(Model& m, int row, int col, std::string_view text);
bool SetCellBackground(Model& m, int row, int col, uint32_t colorref);
std::optional<uint32_t> CellBackground(const Model& m, int row, int col);

int CurrentRow(const Model& m);  // the focused cell's row, -1 when none

// Removes the row when 0 <= row < rows. The focused cell keeps its row index and column
// (the next row has moved into it), moves up one row when the deleted row was the last
// one, and is cleared when no data row remains. Deleting row 0 makes row 1 the header;
// deleting the only row leaves the design header.
void DeleteRow(Model& m, int row);

// The cell under a point of the client area (topRow scrolled to the top), or none.
struct CellPos {
  int row;
  int col;
};
std::optional<CellPos> HitTest(const Model& m, int x, int y);

// A press of the left button: on a data cell that cell becomes the focused cell; on a
// header cell row 1 of that column becomes focused (and is scrolled into view) when there
// are data rows, and there is no focused cell when there are none; outside every cell
// nothing changes.
// Returns true when the press was on a cell (data or header).
bool PressAt(Model& m, int x, int y);

// Arrow keys: moves the focused row by delta within the data rows (row 1 when none was
// focused), and scrolls it into view for `visibleRows` rows shown.
void MoveFocus(Model& m, int delta, int visibleRows);
void ScrollTo(Model& m, int topRow, int visibleRows);  // keeps topRow in 1..max

// Number of whole data rows that fit below the header in a client area `height` high.
int VisibleDataRows(const Model& m, int height);

// The grid's own file format: every row, header included, with its cell texts byte for
// byte. Load replaces the whole content and returns true, or returns false and leaves the
// model as it was when the bytes are not a grid file of this column count.
std::string Save(const Model& m);
bool Load(Model& m, std::string_view bytes);

}  // namespace grid
