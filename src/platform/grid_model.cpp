#include "platform/grid_model.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace grid {
namespace {

int ColumnCount(const Model& m) { return static_cast<int>(m.design.columns.size()); }
int DataRows(const Model& m) { return RowCount(m) - 1; }

constexpr size_t kMaxTextBytes = 0xFFFFFFFFu;  // what a 32-bit end can point to

size_t Columns(const Model& m) { return m.design.columns.size(); }
size_t CellIndex(const Model& m, int row, int col) {
  return static_cast<size_t>(row) * Columns(m) + static_cast<size_t>(col);
}
size_t TextStart(const Model& m, size_t cell) { return cell == 0 ? 0 : m.ends[cell - 1]; }

// Moves the ends of the cells from `first` on by `delta` bytes, after their texts moved.
void ShiftEnds(Model& m, size_t first, int64_t delta) {
  for (size_t k = first; k < m.ends.size(); ++k) m.ends[k] = static_cast<uint32_t>(m.ends[k] + delta);
}

// Rows of empty cells after the last one, or the last rows cut off. A count whose cells
// cannot be counted fails as a vector of that size would, before anything changes.
void ResizeRows(Model& m, size_t rows) {
  if (Columns(m) != 0 && rows > m.ends.max_size() / Columns(m)) throw std::length_error("grid rows");
  const size_t cells = rows * Columns(m);
  if (cells < m.ends.size()) m.texts.resize(TextStart(m, cells));
  m.ends.resize(cells, static_cast<uint32_t>(m.texts.size()));
  if (!m.backgrounds.empty()) m.backgrounds.resize(cells);
  m.rowCount = rows;
}

// The design's header texts as the cells of row 0, which must be empty.
void FillHeader(Model& m) {
  std::string titles;
  std::vector<uint32_t> ends;
  for (const Column& c : m.design.columns) {
    titles += c.title;
    ends.push_back(static_cast<uint32_t>(titles.size()));
  }
  m.texts.insert(0, titles);
  ShiftEnds(m, 0, static_cast<int64_t>(titles.size()));
  std::copy(ends.begin(), ends.end(), m.ends.begin());
}

// A row, header included, is one row height plus the line below it; a zero or negative
// height in a layout must not turn the geometry into divisions by zero.
int RowPitch(const Model& m) { return std::max(0, m.design.rowHeight) + kGridLine; }
int ColumnPitch(const Column& c) { return std::max(0, c.width) + kGridLine; }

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

  // One cell's text, left in the file's bytes.
  bool Cell(std::string_view& text) {
    size_t length = 0;
    if (!Number(rest.size(), length) || !Take(":") || length > rest.size()) return false;
    text = rest.substr(0, length);
    rest.remove_prefix(length);
    return true;
  }
};

// Walks the rows; `each` receives every cell's text in order. False when the bytes are not
// a grid file of this column count.
template <typename EachCell>
bool ParseRows(Reader in, size_t columns, size_t& count, EachCell each) {
  size_t fileColumns = 0;
  const size_t maxInt = static_cast<size_t>(std::numeric_limits<int>::max());
  if (!in.Number(maxInt, count) || !in.Take(" ") || !in.Number(maxInt, fileColumns) || !in.Take(kRowEnd)) {
    return false;
  }
  if (count < 1 || fileColumns != columns) return false;
  const size_t rowBytes = columns * kMinCellBytes + kRowEnd.size();
  if (count > in.rest.size() / rowBytes) return false;

  for (size_t r = 0; r < count; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      std::string_view text;
      if (!in.Cell(text)) return false;
      each(text);
    }
    if (!in.Take(kRowEnd)) return false;
  }
  return in.rest.empty();
}

}  // namespace

Model MakeModel(Layout design) {
  Model m;
  m.design = std::move(design);
  ResizeRows(m, 1);
  FillHeader(m);
  return m;
}

void ResetToDesign(Model& m) {
  const size_t rows = std::max<size_t>(m.rowCount, 1);
  m.texts.clear();
  m.ends.clear();
  m.backgrounds.clear();
  ResizeRows(m, rows);
  FillHeader(m);
}

int RowCount(const Model& m) { return static_cast<int>(m.rowCount); }

void SetRowCount(Model& m, int n) {
  n = std::max(n, 1);
  ResizeRows(m, static_cast<size_t>(n));
  if (m.focusRow >= n) ClearFocus(m);
  KeepTopRowInRange(m);
}

std::string CellText(const Model& m, int row, int col) {
  if (!Inside(m, row, col)) return {};
  const size_t k = CellIndex(m, row, col);
  const size_t start = TextStart(m, k);
  return m.texts.substr(start, m.ends[k] - start);
}

bool SetCellText(Model& m, int row, int col, std::string_view text) {
  if (!Inside(m, row, col)) return false;
  const size_t k = CellIndex(m, row, col);
  const size_t start = TextStart(m, k);
  const size_t oldLength = m.ends[k] - start;
  if (text.size() > kMaxTextBytes || m.texts.size() - oldLength > kMaxTextBytes - text.size()) return false;
  m.texts.replace(start, oldLength, text.data(), text.size());
  ShiftEnds(m, k, static_cast<int64_t>(text.size()) - static_cast<int64_t>(oldLength));
  return true;
}

bool SetCellBackground(Model& m, int row, int col, uint32_t colorref) {
  if (!Inside(m, row, col)) return false;
  if (m.backgrounds.empty()) m.backgrounds.resize(m.ends.size());
  m.backgrounds[CellIndex(m, row, col)] = colorref;
  return true;
}

std::optional<uint32_t> CellBackground(const Model& m, int row, int col) {
  if (!Inside(m, row, col) || m.backgrounds.empty()) return std::nullopt;
  return m.backgrounds[CellIndex(m, row, col)];
}

int CurrentRow(const Model& m) { return m.focusRow >= 1 ? m.focusRow : -1; }

void DeleteRow(Model& m, int row) {
  if (row < 0 || row >= RowCount(m)) return;
  const size_t first = CellIndex(m, row, 0);
  const size_t last = first + Columns(m);  // one past the row's cells
  const size_t textStart = TextStart(m, first);
  const size_t textEnd = TextStart(m, last);
  m.texts.erase(textStart, textEnd - textStart);
  m.ends.erase(m.ends.begin() + static_cast<std::ptrdiff_t>(first), m.ends.begin() + static_cast<std::ptrdiff_t>(last));
  ShiftEnds(m, first, -static_cast<int64_t>(textEnd - textStart));
  if (!m.backgrounds.empty()) {
    m.backgrounds.erase(m.backgrounds.begin() + static_cast<std::ptrdiff_t>(first),
                        m.backgrounds.begin() + static_cast<std::ptrdiff_t>(last));
  }
  --m.rowCount;
  // Deleting the only row took the header with it; the grid always shows one.
  if (m.rowCount == 0) {
    ResizeRows(m, 1);
    FillHeader(m);
  }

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
  out += std::to_string(m.rowCount) + " " + std::to_string(Columns(m));
  out += kRowEnd;
  for (size_t k = 0; k < m.ends.size(); ++k) {
    const size_t start = TextStart(m, k);
    out += std::to_string(m.ends[k] - start);
    out += ':';
    out.append(m.texts, start, m.ends[k] - start);
    if ((k + 1) % Columns(m) == 0) out += kRowEnd;
  }
  if (Columns(m) == 0) {
    for (size_t r = 0; r < m.rowCount; ++r) out += kRowEnd;
  }
  return out;
}

// A first walk checks the bytes and measures the texts, so that the second one fills
// buffers of their exact size: the peak stays near the file's size plus the grid's.
bool Load(Model& m, std::string_view bytes) {
  Reader in{bytes};
  if (!in.Take(kMagic)) return false;
  const size_t columns = Columns(m);
  size_t rows = 0;
  size_t textBytes = 0;
  if (!ParseRows(in, columns, rows, [&](std::string_view text) { textBytes += text.size(); })) return false;
  if (textBytes > kMaxTextBytes) return false;

  Model loaded;
  loaded.texts.reserve(textBytes);
  loaded.ends.reserve(rows * columns);
  ParseRows(in, columns, rows, [&](std::string_view text) {
    loaded.texts.append(text);
    loaded.ends.push_back(static_cast<uint32_t>(loaded.texts.size()));
  });
  m.rowCount = rows;
  m.texts = std::move(loaded.texts);
  m.ends = std::move(loaded.ends);
  m.backgrounds.clear();
  m.backgrounds.shrink_to_fit();
  ClearFocus(m);
  m.topRow = 1;
  return true;
}

}  // namespace grid
