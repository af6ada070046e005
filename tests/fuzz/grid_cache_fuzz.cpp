// The server-list cache. The first byte chooses the column count (1 to 4, from bits 1-2)
// and the mode (bit 0): arbitrary bytes loaded into a grid that already holds rows, or
// cells made from the input saved and loaded back.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "platform/grid_model.h"

namespace {

grid::Layout LayoutOf(size_t columns) {
  grid::Layout l;
  for (size_t c = 0; c < columns; ++c) l.columns.push_back({"col" + std::to_string(c), 40, grid::Align::Left});
  return l;
}

grid::Model FilledModel(size_t columns) {
  grid::Model m = grid::MakeModel(LayoutOf(columns));
  grid::SetRowCount(m, 4);
  grid::SetCellText(m, 1, 0, "kept");
  grid::SetCellText(m, 3, static_cast<int>(columns) - 1, std::string("a\0b\r\n", 5));
  grid::SetCellBackground(m, 2, 0, 0x0000FF);
  m.focusRow = 2;
  m.focusCol = 0;
  m.topRow = 2;
  return m;
}

bool NoColours(const grid::Model& m, size_t columns) {
  for (int r = 0; r < grid::RowCount(m); ++r)
    for (int c = 0; c < static_cast<int>(columns); ++c)
      if (grid::CellBackground(m, r, c)) return false;
  return true;
}

// The format spells every content one way only, so a file that loads is saved again as
// the very same bytes; a file that does not load leaves the grid untouched.
void LoadArbitrary(std::string_view bytes, size_t columns) {
  grid::Model m = FilledModel(columns);
  const std::string before = grid::Save(m);
  if (grid::Load(m, bytes)) {
    FUZZ_CHECK(grid::Save(m) == bytes);
    FUZZ_CHECK(grid::RowCount(m) >= 1);
    FUZZ_CHECK(m.focusRow == -1 && m.focusCol == -1 && m.topRow == 1);
    FUZZ_CHECK(NoColours(m, columns));
  } else {
    FUZZ_CHECK(grid::Save(m) == before);
    FUZZ_CHECK(m.focusRow == 2 && m.focusCol == 0 && m.topRow == 2);
    FUZZ_CHECK(grid::CellBackground(m, 2, 0) == 0x0000FFu);
  }
}

// Cells of any bytes, the header too, come back byte for byte, and so does the file.
void RoundTrip(FuzzedDataProvider& in, size_t columns) {
  grid::Model m = grid::MakeModel(LayoutOf(columns));
  grid::SetRowCount(m, in.ConsumeIntegralInRange<int>(1, 40));
  std::vector<std::string> texts;
  for (int r = 0; r < grid::RowCount(m); ++r) {
    for (int c = 0; c < static_cast<int>(columns); ++c) {
      texts.push_back(in.remaining_bytes() > 0 ? in.ConsumeRandomLengthString(300) : std::string());
      FUZZ_CHECK(grid::SetCellText(m, r, c, texts.back()));
      if (in.ConsumeBool()) grid::SetCellBackground(m, r, c, in.ConsumeIntegral<uint32_t>());
    }
  }
  const std::string file = grid::Save(m);
  grid::Model back = FilledModel(columns);
  FUZZ_CHECK(grid::Load(back, file));
  FUZZ_CHECK(grid::RowCount(back) == grid::RowCount(m));
  size_t k = 0;
  for (int r = 0; r < grid::RowCount(m); ++r)
    for (int c = 0; c < static_cast<int>(columns); ++c) FUZZ_CHECK(grid::CellText(back, r, c) == texts[k++]);
  FUZZ_CHECK(NoColours(back, columns));
  FUZZ_CHECK(grid::Save(back) == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t columns = 1 + ((data[0] >> 1) & 3);
  if ((data[0] & 1) == 0) {
    LoadArbitrary(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), columns);
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    RoundTrip(in, columns);
  }
  return 0;
}
