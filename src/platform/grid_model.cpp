#include "platform/grid_model.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace grid {
namespace {

int ColumnCount(const Model& m) { return static_cast<int>(m.design.columns.size()); }
int DataRows(const Model& m) { return RowCount(m) - 1; }

// A row, header included, is one row height plus the line below it; a zero or negative
// height in a layout must not turn the geometry into divisions by zero.
int RowPitch(const Model& m) { return std::max(0, m.design.rowHeight) + kGridLine; }
int ColumnPitch(const Column& c) { return std::max(0, c.width) + kGridLine; }

std::vector<Cell> EmptyRow(const Model& m) { return std::vector<Cell>(m.design.columns.size()); }

std::vector<Cell> HeaderRow(const Model& m) {
  std::vector<Cell> header;
  header.reserve(m.design.columns.size());
  for (const Column& c : m.design.columns) header.push_back(Cell{c.title, std::nullopt});
  return header;
}

bool Inside(const Model& m, int row, int col) {
  return row >= 0 && row < RowCount(m) && col >= 0 && col < ColumnCount(m);
}

void ClearFocus(Model& m) {
  m.focusRow = -1;
  m.focusCol = -1;
}

// Rows may disappear under the scroll position; leave it on a row that exists so that
// the next paint does not start below the last row.
void KeepTopRowInRange(Model& m) { m.topRow = std::clamp(m.topRow, 1, std::max(1, DataRows(m))); }

int ColumnAt(const Model& m, int x) {
  int left = 0;
  for (int c = 0; c < ColumnCount(m); ++c) {
    int right = left + ColumnPitch(m.design.columns[c]);
    if (x < right) return c;
    left = right;
  }
  return -1;
}

// ---- file format ----
//
//   KVTGRID 1 CR LF
//   <rows> SP <columns> CR LF
//   per row: per cell "<byte length>:<bytes>", then CR LF
//
// Lengths make every byte of a text legal (CR, LF, NUL, '|', GBK trail bytes), and the
// CR LF after each row lets a damaged file be caught where it went wrong.

constexpr std::string_view kMagic = "KVTGRID 1\r\n";
constexpr std::string_view kRowEnd = "\r\n";
// The shortest a cell and a row end can be on disk; bounds a claimed row count by the
// bytes that are really there before anything is allocated.
constexpr size_t kMinCellBytes = 2;  // "0:"

struct Reader {
  std::string_view rest;

  bool Take(std::string_view literal) {
    if (rest.substr(0, literal.size()) != literal) return false;
    rest.remove_prefix(literal.size());
    return true;
  }

  // A plain decimal number: digits only, no sign, no leading zero, at most `limit`.
  bool Number(size_t limit, size_t& out) {
    size_t digits = 0;
    size_t value = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      size_t d = static_cast<size_t>(rest[digits] - '0');
      if (d > limit || value > (limit - d) / 10) return false;  // past the limit, never wrapping
      value = value * 10 + d;
      ++digits;
    }
    if (digits == 0 || (digits > 1 && rest[0] == '0')) return false;
    rest.remove_prefix(digits);
    out = value;
    return true;
  }

  bool Cell(std::string& text) {
    size_t length = 0;
    if (!Number(rest.size(), length) || !Take(":") || length > rest.size()) return false;
    text.assign(rest.data(), length);
    rest.remove_prefix(length);
    return true;
  }
};

bool ParseRows(Reader& in, size_t columns, std::vector<std::vector<Cell>>& rows) {
  size_t count = 0;
  size_t fileColumns = 0;
  const size_t maxInt = static_cast<size_t>(std::numeric_limits<int>::max());
  if (!in.Number(maxInt, count) || !in.Take(" ") || !in.Number(maxInt, fileColumns) ||
      !in.Take(kRowEnd)) {
    return false;
  }
  if (count < 1 || fileColumns != columns) return false;
  const size_t rowBytes = columns * kMinCellBytes + kRowEnd.size();
  if (count > in.rest.size() / rowBytes) return false;

  rows.assign(count, std::vector<Cell>(columns));
  for (std::vector<Cell>& row : rows) {
    for (Cell& cell : row) {
      if (!in.Cell(cell.text)) return false;
    }
    if (!in.Take(kRowEnd)) return false;
  }
  return in.rest.empty();
}

}  // namespace

Model MakeModel(Layout design) {
  Model m;
  m.design = std::move(design);
  m.rows.push_back(HeaderRow(m));
  return m;
}

void ResetToDesign(Model& m) {
  for (std::vector<Cell>& row : m.rows) row = EmptyRow(m);
  if (m.rows.empty()) m.rows.emplace_back();
  m.rows[0] = HeaderRow(m);
}

int RowCount(const Model& m) { return static_cast<int>(m.rows.size()); }

void SetRowCount(Model& m, int n) {
  n = std::max(n, 1);
  m.rows.resize(static_cast<size_t>(n), EmptyRow(m));
  if (m.focusRow >= n) ClearFocus(m);
  KeepTopRowInRange(m);
}

std::string CellText(const Model& m, int row, int col) {
  if (!Inside(m, row, col)) return {};
  return m.rows[row][col].text;
}

bool SetCellText(Model& m, int row, int col, std::string_view text) {
  if (!Inside(m, row, col)) return false;
  m.rows[row][col].text.assign(text.data(), text.size());
  return true;
}

bool SetCellBackground(Model& m, int row, int col, uint32_t colorref) {
  if (!Inside(m, row, col)) return false;
  m.rows[row][col].background = colorref;
  return true;
}

std::optional<uint32_t> CellBackground(const Model& m, int row, int col) {
  if (!Inside(m, row, col)) return std::nullopt;
  return m.rows[row][col].background;
}

int CurrentRow(const Model& m) { return m.focusRow >= 1 ? m.focusRow : -1; }

void DeleteRow(Model& m, int row) {
  if (row < 0 || row >= RowCount(m)) return;
  m.rows.erase(m.rows.begin() + row);
  // Deleting the only row took the header with it; the grid always shows one.
  if (m.rows.empty()) m.rows.push_back(HeaderRow(m));

  // The focus stays on its index, which now holds the next row; past the end it falls
  // back to the last data row.
  if (m.focusRow >= 1) {
    if (DataRows(m) == 0) {
      ClearFocus(m);
    } else {
      m.focusRow = std::min(m.focusRow, DataRows(m));
    }
  }
  KeepTopRowInRange(m);
}

std::optional<CellPos> HitTest(const Model& m, int x, int y) {
  if (x < 0 || y < 0) return std::nullopt;
  int col = ColumnAt(m, x);
  if (col < 0) return std::nullopt;
  const int pitch = RowPitch(m);
  if (y < pitch) return CellPos{0, col};
  // 64-bit: a large y plus a large topRow must not overflow.
  long long row = static_cast<long long>(m.topRow) + (y - pitch) / pitch;
  if (row >= RowCount(m)) return std::nullopt;
  return CellPos{static_cast<int>(row), col};
}

bool PressAt(Model& m, int x, int y) {
  std::optional<CellPos> hit = HitTest(m, x, y);
  if (!hit) return false;
  if (hit->row >= 1) {
    m.focusRow = hit->row;
    m.focusCol = hit->col;
  } else if (DataRows(m) >= 1) {
    // The header stands for its column: focus its first row and bring that row into view.
    m.focusRow = 1;
    m.focusCol = hit->col;
    m.topRow = 1;
  } else {
    ClearFocus(m);
  }
  return true;
}

void MoveFocus(Model& m, int delta, int visibleRows) {
  if (DataRows(m) == 0) return;
  if (m.focusRow < 1) {
    m.focusRow = 1;
    m.focusCol = 0;
  } else {
    long long target = static_cast<long long>(m.focusRow) + delta;
    m.focusRow = static_cast<int>(std::clamp<long long>(target, 1, DataRows(m)));
  }
  visibleRows = std::max(visibleRows, 1);
  int top = m.topRow;
  if (m.focusRow < top) top = m.focusRow;
  if (m.focusRow > top + visibleRows - 1) top = m.focusRow - visibleRows + 1;
  ScrollTo(m, top, visibleRows);
}

void ScrollTo(Model& m, int topRow, int visibleRows) {
  visibleRows = std::max(visibleRows, 1);
  int last = std::max(1, DataRows(m) - visibleRows + 1);
  m.topRow = std::clamp(topRow, 1, last);
}

int VisibleDataRows(const Model& m, int height) {
  const int pitch = RowPitch(m);
  return std::max(0, (height - pitch) / pitch);
}

std::string Save(const Model& m) {
  std::string out(kMagic);
  out += std::to_string(m.rows.size()) + " " + std::to_string(m.design.columns.size());
  out += kRowEnd;
  for (const std::vector<Cell>& row : m.rows) {
    for (const Cell& cell : row) {
      out += std::to_string(cell.text.size());
      out += ':';
      out += cell.text;
    }
    out += kRowEnd;
  }
  return out;
}

bool Load(Model& m, std::string_view bytes) {
  Reader in{bytes};
  std::vector<std::vector<Cell>> rows;
  if (!in.Take(kMagic) || !ParseRows(in, m.design.columns.size(), rows)) return false;
  m.rows = std::move(rows);
  ClearFocus(m);
  m.topRow = 1;
  return true;
}

}  // namespace grid
