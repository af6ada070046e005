#include "platform/grid_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The server list: 服务器名 / 登录端口 / 游戏路径, 255 + 60 + 195 pixels.
grid::Layout ServerLayout() {
  grid::Layout l;
  // Titles are given as byte escapes, so the comparisons below do not depend on the encoding this
  // source file is compiled with.
  l.columns = {{"\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xFB", 255, grid::Align::Left},
               {"\xB5\xC7\xC2\xBC\xB6\xCB\xBF\xDA", 60, grid::Align::Center},
               {"\xD3\xCE\xCF\xB7\xC2\xB7\xBE\xB6", 195, grid::Align::Left}};
  l.rowHeight = 20;
  return l;
}

// Repeats the rowHeight set in ServerLayout; the two numbers have to change together, because the
// y values of the hit tests are multiples of this one.
constexpr int kPitch = 20 + grid::kGridLine;  // one row on screen

// A grid of `rows` rows whose column 0 reads "r1", "r2", ... so that moved rows show.
grid::Model Numbered(int rows) {
  grid::Model m = grid::MakeModel(ServerLayout());
  grid::SetRowCount(m, rows);
  // Starts at 1 to leave the header titles alone; columns 1 and 2 of the data rows stay empty.
  for (int r = 1; r < rows; ++r) grid::SetCellText(m, r, 0, "r" + std::to_string(r));
  return m;
}

// Puts one space after each data row, so an empty row still shows as a space: rows "r1", "r2" and
// two empty ones give "r1 r2" and then three spaces.
std::string Column0(const grid::Model& m) {
  std::string out;
  for (int r = 1; r < grid::RowCount(m); ++r) out += grid::CellText(m, r, 0) + " ";
  return out;
}

void ExpectSameModel(const grid::Model& a, const grid::Model& b) {
  ASSERT_EQ(grid::RowCount(a), grid::RowCount(b));
  ASSERT_EQ(a.design.columns.size(), b.design.columns.size());
  const int columns = static_cast<int>(a.design.columns.size());
  for (int r = 0; r < grid::RowCount(a); ++r) {
    for (int c = 0; c < columns; ++c) {
      EXPECT_EQ(grid::CellText(a, r, c), grid::CellText(b, r, c)) << "row " << r << " col " << c;
      EXPECT_EQ(grid::CellBackground(a, r, c), grid::CellBackground(b, r, c)) << "row " << r << " col " << c;
    }
  }
  EXPECT_EQ(a.focusRow, b.focusRow);
  EXPECT_EQ(a.focusCol, b.focusCol);
  EXPECT_EQ(a.topRow, b.topRow);
}

TEST(GridModel, NewModelHasTheDesignHeaderOnly) {
  grid::Model m = grid::MakeModel(ServerLayout());
  EXPECT_EQ(grid::RowCount(m), 1);
  EXPECT_EQ(grid::CellText(m, 0, 0), "\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xFB");
  EXPECT_EQ(grid::CellText(m, 0, 2), "\xD3\xCE\xCF\xB7\xC2\xB7\xBE\xB6");
  EXPECT_EQ(grid::CurrentRow(m), -1);
}

TEST(GridModel, CellsOutsideTheGridReadEmptyAndRefuseWrites) {
  grid::Model m = Numbered(3);
  struct Case {
    int row, col;
  } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 3}, {INT_MAX, 0}, {0, INT_MIN}};
  for (const Case& c : outside) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    EXPECT_FALSE(grid::SetCellText(m, c.row, c.col, "x"));
    EXPECT_FALSE(grid::SetCellBackground(m, c.row, c.col, 0x0000FF));
    EXPECT_EQ(grid::CellText(m, c.row, c.col), "");
    EXPECT_FALSE(grid::CellBackground(m, c.row, c.col).has_value());
  }
  // The last valid cell, right beside the refused index 3, shows that the bound is not one too
  // tight.
  EXPECT_TRUE(grid::SetCellText(m, 2, 2, "last"));
  EXPECT_EQ(grid::CellText(m, 2, 2), "last");
  EXPECT_TRUE(grid::SetCellBackground(m, 2, 2, 0x00FF00));
  EXPECT_EQ(grid::CellBackground(m, 2, 2), 0x00FF00u);
}

// Row count, deletion and what happens to the focused cell.
TEST(GridModel, RowCountAndDeleteKeepTheFocusRules) {
  enum Op { kSetRows, kDelete };
  struct Case {
    const char* name;
    int rows, focusRow;
    Op op;
    int arg;
    int expectRows, expectFocusRow;
    const char* expectColumn0;  // data rows after the operation
  } cases[] = {
      {"grow keeps focus", 3, 2, kSetRows, 5, 5, 2, "r1 r2   "},
      {"cut above focus", 5, 2, kSetRows, 3, 3, 2, "r1 r2 "},
      {"cut on focus clears", 5, 3, kSetRows, 3, 3, -1, "r1 r2 "},
      {"cut below focus clears", 5, 4, kSetRows, 3, 3, -1, "r1 r2 "},
      {"one leaves the header", 5, 1, kSetRows, 1, 1, -1, ""},
      {"zero taken as one", 4, 1, kSetRows, 0, 1, -1, ""},
      {"negative taken as one", 4, -1, kSetRows, -7, 1, -1, ""},
      {"delete focused middle row", 5, 2, kDelete, 2, 4, 2, "r1 r3 r4 "},
      {"delete focused last row", 5, 4, kDelete, 4, 4, 3, "r1 r2 r3 "},
      {"delete above focus keeps index", 5, 3, kDelete, 1, 4, 3, "r2 r3 r4 "},
      {"delete below focus", 5, 2, kDelete, 4, 4, 2, "r1 r2 r3 "},
      {"delete unfocused", 4, -1, kDelete, 2, 3, -1, "r1 r3 "},
      {"delete only data row", 2, 1, kDelete, 1, 1, -1, ""},
      {"delete past the end", 3, 1, kDelete, 3, 3, 1, "r1 r2 "},
      {"delete negative", 3, 1, kDelete, -1, 3, 1, "r1 r2 "},
      {"delete header moves rows up", 4, 3, kDelete, 0, 3, 2, "r2 r3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid::Model m = Numbered(c.rows);
    if (c.focusRow >= 1) {
      m.focusRow = c.focusRow;
      m.focusCol = 2;
    }
    if (c.op == kSetRows) {
      grid::SetRowCount(m, c.arg);
    } else {
      grid::DeleteRow(m, c.arg);
    }
    EXPECT_EQ(grid::RowCount(m), c.expectRows);
    EXPECT_EQ(grid::CurrentRow(m), c.expectFocusRow);
    EXPECT_EQ(m.focusCol, c.expectFocusRow == -1 ? -1 : 2);
    EXPECT_EQ(Column0(m), c.expectColumn0);
    // Every row still has its three cells: the grid saves as one of three columns.
    grid::Model reread = grid::MakeModel(ServerLayout());
    EXPECT_TRUE(grid::Load(reread, grid::Save(m)));
    EXPECT_EQ(grid::RowCount(reread), c.expectRows);
  }
}

// All cell texts share one buffer; edits, cuts and deletions anywhere must leave every
// other cell's text and colour where it was. A plain table of rows is the reference.
TEST(GridModel, EditsAnywhereKeepEveryOtherCell) {
  struct RefCell {
    std::string text;
    std::optional<uint32_t> colour;
  };
  std::mt19937 rng(7);
  grid::Model m = grid::MakeModel(ServerLayout());
  std::vector<std::vector<RefCell>> ref(1);
  for (int c = 0; c < 3; ++c) ref[0].push_back({grid::CellText(m, 0, c), std::nullopt});
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 2000; ++step) {
    const int rows = static_cast<int>(ref.size());
    const int row = pick(rows), col = pick(3);
    switch (pick(10)) {
      case 0: {
        const int n = 1 + pick(8);
        grid::SetRowCount(m, n);
        ref.resize(static_cast<size_t>(n), std::vector<RefCell>(3));
        break;
      }
      case 1:
        grid::DeleteRow(m, row);
        ref.erase(ref.begin() + row);
        if (ref.empty()) {
          ref.resize(1);
          for (int c = 0; c < 3; ++c) ref[0].push_back({ServerLayout().columns[c].title, std::nullopt});
        }
        break;
      case 2: {
        const uint32_t colour = rng() & 0xFFFFFF;
        ASSERT_TRUE(grid::SetCellBackground(m, row, col, colour));
        ref[row][col].colour = colour;
        break;
      }
      default: {
        std::string text(static_cast<size_t>(pick(12)), static_cast<char>('a' + pick(26)));
        ASSERT_TRUE(grid::SetCellText(m, row, col, text));
        ref[row][col].text = text;
      }
    }
    ASSERT_EQ(grid::RowCount(m), static_cast<int>(ref.size())) << "step " << step;
    for (int r = 0; r < grid::RowCount(m); ++r) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(grid::CellText(m, r, c), ref[r][c].text) << "step " << step << " row " << r << " col " << c;
        ASSERT_EQ(grid::CellBackground(m, r, c), ref[r][c].colour) << "step " << step << " row " << r;
      }
    }
  }
}

TEST(GridModel, AppendedRowsAreEmptyAfterACut) {
  grid::Model m = Numbered(4);
  grid::SetCellBackground(m, 3, 1, 0x123456);
  grid::SetRowCount(m, 2);
  // Rows 2 and 3 were cut, so growing back must create new ones. If the cut merely hid them, "r2",
  // "r3" and the colour would reappear here.
  grid::SetRowCount(m, 4);
  EXPECT_EQ(Column0(m), "r1   ");
  EXPECT_FALSE(grid::CellBackground(m, 3, 1).has_value());
}

TEST(GridModel, DeletingTheOnlyRowLeavesTheDesignHeader) {
  grid::Model m = grid::MakeModel(ServerLayout());
  grid::SetCellText(m, 0, 0, "changed");
  // The row count does not drop to zero: the header is rebuilt from the layout, which is why the
  // "changed" title is lost.
  grid::DeleteRow(m, 0);
  ASSERT_EQ(grid::RowCount(m), 1);
  EXPECT_EQ(grid::CellText(m, 0, 0), "\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xFB");
}

TEST(GridModel, ShrinkingKeepsTheScrollPositionOnAnExistingRow) {
  grid::Model m = Numbered(30);
  // With 29 data rows and 5 shown, the highest top row is 29 - 5 + 1 = 25, so 20 is accepted as it
  // is.
  grid::ScrollTo(m, 20, 5);
  ASSERT_EQ(m.topRow, 20);
  grid::SetRowCount(m, 6);
  // SetRowCount is not told how many rows are shown, so it just pulls topRow back to the last row,
  // 5. ScrollTo with 5 visible rows would have gone to 1.
  EXPECT_EQ(m.topRow, 5);
  grid::SetRowCount(m, 1);
  // Without data rows topRow still rests at 1, although row 1 does not exist.
  EXPECT_EQ(m.topRow, 1);
}

TEST(GridModel, ResetEmptiesEveryCellAndRestoresTheHeader) {
  grid::Model m = Numbered(4);
  grid::SetCellText(m, 0, 1, "renamed");
  grid::SetCellText(m, 3, 2, "x");
  grid::SetCellBackground(m, 2, 1, 0x0000FF);
  grid::SetCellBackground(m, 0, 0, 0x00FF00);

  grid::ResetToDesign(m);

  // Reset clears contents but keeps the number of rows.
  ASSERT_EQ(grid::RowCount(m), 4);
  grid::Model fresh = grid::MakeModel(ServerLayout());
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(grid::CellText(m, 0, c), grid::CellText(fresh, 0, c));
    for (int r = 0; r < 4; ++r) {
      // The header has its titles back, so only data rows are expected to be empty; the colour
      // check covers both.
      if (r > 0) {
        EXPECT_EQ(grid::CellText(m, r, c), "") << r << "," << c;
      }
      EXPECT_FALSE(grid::CellBackground(m, r, c).has_value()) << r << "," << c;
    }
  }
}

// Columns 0..2 cover x 0..255, 256..316, 317..512 (the line right of each cell belongs to
// it); the header covers y 0..20, data row k covers the k-th 21 pixels below it.
TEST(GridModel, HitTestAndPress) {
  // Worked example for "data cell": y = 68, (68 - 21) / 21 = 2, so the row is topRow + 2 = 3, and
  // x = 300 falls in column 1. With topRow 5 and y = 24 the quotient is 0, giving row 5. A press
  // on the header scrolls to the top and focuses row 1 in the pressed column. A press outside the
  // cells changes none of the three fields.
  struct Case {
    const char* name;
    int rows, topRow, x, y;
    bool onCell;
    int focusRow, focusCol, topRowAfter;  // the focus before the press is row 2, column 1
  } cases[] = {
      {"data cell", 4, 1, 300, kPitch * 3 + 5, true, 3, 1, 1},
      {"first pixel of row 1", 4, 1, 0, kPitch, true, 1, 0, 1},
      {"grid line right of the last column", 4, 1, 512, kPitch + 1, true, 1, 2, 1},
      {"scrolled: first row shown", 10, 5, 10, kPitch + 3, true, 5, 0, 5},
      {"header with data rows", 4, 1, 400, 5, true, 1, 2, 1},
      {"header's bottom line", 4, 1, 260, kPitch - 1, true, 1, 1, 1},
      {"header scrolled away", 10, 5, 10, 0, true, 1, 0, 1},
      {"header without data rows", 1, 1, 10, 5, true, -1, -1, 1},
      {"blank area below the last row", 3, 1, 10, kPitch * 3, false, 2, 1, 1},
      {"far below", 3, 1, 10, INT_MAX, false, 2, 1, 1},
      {"right of the last column", 4, 1, 513, kPitch + 1, false, 2, 1, 1},
      {"left of the grid", 4, 1, -1, kPitch + 1, false, 2, 1, 1},
      {"above the grid", 4, 1, 10, -1, false, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid::Model m = Numbered(c.rows);
    m.topRow = c.topRow;
    // The single-row case has no row 2 to focus, so it starts and ends with -1 even though the
    // press does hit a header cell.
    if (c.rows > 2) {
      m.focusRow = 2;
      m.focusCol = 1;
    }
    // Taken before PressAt, which may change topRow and so the rows that the coordinates refer to.
    std::optional<grid::CellPos> hit = grid::HitTest(m, c.x, c.y);
    EXPECT_EQ(hit.has_value(), c.onCell);
    EXPECT_EQ(grid::PressAt(m, c.x, c.y), c.onCell);
    EXPECT_EQ(grid::CurrentRow(m), c.focusRow);
    EXPECT_EQ(m.focusCol, c.focusCol);
    EXPECT_EQ(m.topRow, c.topRowAfter);
  }
}

TEST(GridModel, MoveFocusClampsAndScrollsIntoView) {
  // The view moves just far enough to show the focus: rows 1 to 5 shown and focus 6 gives top 6 -
  // 5 + 1 = 2, while moving up makes the focus row itself the top. INT_MAX and INT_MIN serve as
  // "end" and "home", so the sum of focus and delta must not overflow. A model without focus
  // ignores delta and starts at row 1.
  struct Case {
    const char* name;
    int rows, focusRow, topRow, delta, visible;
    int expectFocus, expectTop;
  } cases[] = {
      {"no focus starts at row 1", 10, -1, 1, 3, 5, 1, 1},
      {"down", 10, 2, 1, 1, 5, 3, 1},
      {"down past the last shown row scrolls", 21, 5, 1, 1, 5, 6, 2},
      {"up above the first shown row scrolls", 21, 10, 10, -1, 5, 9, 9},
      {"page down", 21, 1, 1, 5, 5, 6, 2},
      {"clamped at the last row", 10, 8, 5, 4, 5, 9, 5},
      {"clamped at row 1", 10, 2, 1, -4, 5, 1, 1},
      {"end", 21, 3, 1, INT_MAX, 5, 20, 16},
      {"home", 21, 18, 16, INT_MIN, 5, 1, 1},
      {"no row shown still shows the focus", 21, 3, 1, 5, 0, 8, 8},
      {"no data rows", 1, -1, 1, 1, 5, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid::Model m = Numbered(c.rows);
    m.topRow = c.topRow;
    if (c.focusRow >= 1) {
      m.focusRow = c.focusRow;
      m.focusCol = 2;
    }
    grid::MoveFocus(m, c.delta, c.visible);
    EXPECT_EQ(grid::CurrentRow(m), c.expectFocus);
    EXPECT_EQ(m.topRow, c.expectTop);
    // A focus that existed keeps column 2, one created by the move starts in column 0, and without
    // data rows there is none.
    int expectCol = c.expectFocus == -1 ? -1 : (c.focusRow >= 1 ? 2 : 0);
    EXPECT_EQ(m.focusCol, expectCol);
  }
}

TEST(GridModel, ScrollToStaysInRange) {
  struct Case {
    int dataRows, visible, request, expect;
  } cases[] = {
      {20, 5, 100, 16},    {20, 5, 16, 16}, {20, 5, 7, 7}, {20, 5, 0, 1},
      {20, 5, INT_MIN, 1}, {3, 5, 3, 1},    {0, 5, 2, 1},  {20, 0, 100, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dataRows << " rows, " << c.visible << " shown, to " << c.request);
    grid::Model m = Numbered(c.dataRows + 1);
    grid::ScrollTo(m, c.request, c.visible);
    EXPECT_EQ(m.topRow, c.expect);
  }
}

TEST(GridModel, VisibleDataRowsCountsWholeRowsBelowTheHeader) {
  struct Case {
    int height, expect;
  } cases[] = {{-5, 0}, {0, 0}, {kPitch, 0}, {2 * kPitch - 1, 0}, {2 * kPitch, 1}, {224, 9}};
  // This model has no data rows at all; the result depends on the height, not on how many rows
  // exist.
  grid::Model m = grid::MakeModel(ServerLayout());
  for (const Case& c : cases) EXPECT_EQ(grid::VisibleDataRows(m, c.height), c.expect) << c.height;
}

// Texts that a line- or separator-based format would break.
std::vector<std::string> HostileTexts() {
  // Strings with NUL bytes need an explicit length, since a plain literal would end at the first
  // one. "12:34", "0:" and the "KVTGRID 1" line imitate the format's own length prefix and head,
  // so a loader must take cells by length and not scan for such marks.
  return {"a\rb",
          "a\nb",
          "line1\r\nline2\r\n",
          "col\tcol",
          "a|b||",
          "",
          std::string("nul\0inside\0", 11),
          std::string(1, '\0'),
          "\xD6\xD0\xCE\xC4",
          "12:34",
          "0:",
          "KVTGRID 1\r\n",
          std::string(100 * 1024, '\xB7') + "end"};
}

grid::Model HostileModel() {
  grid::Model m = grid::MakeModel(ServerLayout());
  std::vector<std::string> texts = HostileTexts();
  // Leaves room for each text at least once: 13 texts give 14 / 3 + 2 = 6 rows, or 18 cells, and
  // the modulo below starts over for the last 5.
  grid::SetRowCount(m, static_cast<int>(texts.size() + 1) / 3 + 2);
  size_t i = 0;
  // Includes row 0, so that changed header titles go through the file as well.
  for (int r = 0; r < grid::RowCount(m); ++r) {
    for (int c = 0; c < 3; ++c, ++i) grid::SetCellText(m, r, c, texts[i % texts.size()]);
  }
  return m;
}

TEST(GridModel, SaveAndLoadRestoreEveryByteOfEveryRow) {
  grid::Model original = HostileModel();
  std::string file = grid::Save(original);

  // Starts from a model with other rows, a focus, a scroll position and a colour, to show that
  // Load replaces this state instead of merging with it.
  grid::Model loaded = Numbered(3);
  loaded.focusRow = 2;
  loaded.focusCol = 1;
  loaded.topRow = 2;
  grid::SetCellBackground(loaded, 1, 1, 0x0000FF);
  ASSERT_TRUE(grid::Load(loaded, file));

  grid::Model expected = original;
  // A successful load drops the focus and scrolls to the top.
  expected.focusRow = expected.focusCol = -1;
  expected.topRow = 1;
  ExpectSameModel(loaded, expected);
  // The file stays the same after a second trip.
  EXPECT_EQ(grid::Save(loaded), file);
}

TEST(GridModel, ColoursAreNotSaved) {
  grid::Model m = Numbered(3);
  grid::SetCellBackground(m, 1, 0, 0x00FF00);
  grid::Model loaded = grid::MakeModel(ServerLayout());
  ASSERT_TRUE(grid::Load(loaded, grid::Save(m)));
  // Shows that the cell did arrive, so the missing colour is not just the result of an empty load.
  EXPECT_EQ(grid::CellText(loaded, 1, 0), "r1");
  EXPECT_FALSE(grid::CellBackground(loaded, 1, 0).has_value());
}

// A model with content, a focused cell, a scroll position and colours, so that a failed
// load touching any of them shows.
grid::Model Target() {
  grid::Model m = Numbered(12);
  m.focusRow = 4;
  m.focusCol = 2;
  m.topRow = 3;
  grid::SetCellBackground(m, 4, 1, 0x00FFFF);
  return m;
}

void ExpectRejected(std::string_view bytes, const std::string& what) {
  SCOPED_TRACE(what);
  grid::Model m = Target();
  EXPECT_FALSE(grid::Load(m, bytes));
  // Target builds the same model on each call, so a second one serves as the untouched copy.
  ExpectSameModel(m, Target());
}

TEST(GridModel, LoadRejectsEveryTruncation) {
  grid::Model small = Numbered(3);
  // This cell contains the row-end bytes, so some of the cuts fall inside a text that looks like
  // the end of a row.
  grid::SetCellText(small, 2, 1, "a\r\nb");
  std::string file = grid::Save(small);
  // Stops one byte before the full length, because the whole file is valid and would load.
  for (size_t n = 0; n < file.size(); ++n) {
    ExpectRejected(std::string_view(file).substr(0, n), "first " + std::to_string(n) + " bytes");
  }
}

TEST(GridModel, LoadRejectsRandomBytes) {
  // A fixed seed repeats the same rounds from run to run, so the round number in a failure is
  // enough to find it again.
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  // Promises 2 rows of 3 columns, which matches the layout, so the noise after it reaches the cell
  // parser instead of failing at the head.
  const std::string head = "KVTGRID 1\r\n2 3\r\n";
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 1 to 50 and repeat every 50 rounds.
    std::string noise(static_cast<size_t>(round % 50 + 1), '\0');
    for (char& ch : noise) ch = static_cast<char>(byte(rng));
    ExpectRejected(noise, "noise " + std::to_string(round));
    ExpectRejected(head + noise, "noise after a valid head " + std::to_string(round));
  }
}

TEST(GridModel, LoadRejectsDamagedFiles) {
  const std::string valid = grid::Save(Numbered(2));  // "...2 3\r\n" then 2 rows of 3 cells
  grid::Model probe = grid::MakeModel(ServerLayout());
  ASSERT_TRUE(grid::Load(probe, valid));  // so that each case below breaks one thing only
  // Files of these two layouts are well formed in themselves; they are refused because the target
  // has three columns.
  grid::Layout two = ServerLayout();
  two.columns.pop_back();
  grid::Layout four = ServerLayout();
  four.columns.push_back({"x", 10, grid::Align::Left});

  // A valid file is the head line, "rows columns", then for each row its cells as byte length,
  // colon and bytes, closed by CR LF. The numbers sit at the type limits: 2147483648 is one above
  // INT_MAX, and 18446744073709551616 is 2^64, one more than 64 bits hold. The INT_MAX row count
  // fits an int but has bytes for two rows only, so it must fail on the missing data.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"foreign text", "server1|7000|D:\\game\r\n"},
      {"other version", "KVTGRID 2\r\n1 3\r\n0:0:0:\r\n"},
      {"2^31 rows", "KVTGRID 1\r\n2147483648 3\r\n0:0:0:\r\n"},
      {"INT_MAX rows, a few bytes", "KVTGRID 1\r\n2147483647 3\r\n0:0:0:\r\n0:0:0:\r\n"},
      {"20-digit row count", "KVTGRID 1\r\n99999999999999999999 3\r\n0:0:0:\r\n"},
      {"negative rows", "KVTGRID 1\r\n-1 3\r\n"},
      {"zero rows", "KVTGRID 1\r\n0 3\r\n"},
      {"leading zero", "KVTGRID 1\r\n01 3\r\n0:0:0:\r\n"},
      {"missing row end", "KVTGRID 1\r\n1 3\r\n0:0:0:"},
      {"bare LF row end", "KVTGRID 1\r\n1 3\r\n0:0:0:\n"},
      {"one cell short", "KVTGRID 1\r\n1 3\r\n0:0:\r\n"},
      {"one cell too many", "KVTGRID 1\r\n1 3\r\n0:0:0:0:\r\n"},
      {"length past the end", "KVTGRID 1\r\n1 3\r\n0:0:9:ab\r\n"},
      {"huge cell length", "KVTGRID 1\r\n1 3\r\n0:0:18446744073709551616:\r\n"},
      {"length without colon", "KVTGRID 1\r\n1 3\r\n0:0:2ab\r\n"},
      {"signed length", "KVTGRID 1\r\n1 3\r\n0:0:+2:ab\r\n"},
      {"more rows than claimed", valid + "0:0:0:\r\n"},
      {"trailing byte", valid + " "},
      {"claims 2 columns, holds 3", "KVTGRID 1\r\n1 2\r\n0:0:0:\r\n"},
      {"claims 4 columns, holds 3", "KVTGRID 1\r\n1 4\r\n0:0:0:\r\n"},
      {"two columns", grid::Save(grid::MakeModel(two))},
      {"four columns", grid::Save(grid::MakeModel(four))},
  };
  for (const Case& c : cases) ExpectRejected(c.bytes, c.name);
}

}  // namespace
