#include <gtest/gtest.h>

#include "templates/templates.h"

namespace kvt {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(TemplateFile, SplitsAtCrLfOnCharacterBoundariesOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"two lines", "A\r\nB", {"A", "B"}},
      {"final CR LF adds no line", "A\r\nB\r\n", {"A", "B"}},
      {"empty line in the middle", "A\r\n\r\nB", {"A", "", "B"}},
      {"empty last line kept", "A\r\n\r\n", {"A", ""}},
      {"two empty lines kept", "A\r\n\r\n\r\n", {"A", "", ""}},
      {"CR LF alone", "\r\n", {""}},
      {"empty file", "", {}},
      {"bare LF stays in its line", "A\nB\n", {"A\nB\n"}},
      {"bare CR stays in its line", "A\rB", {"A\rB"}},
      {"NUL ends the text", "\\Mir200\\x.txt\0\r\ny"s, {"\\Mir200\\x.txt"}},
      {"NUL first", "\0A\r\n"s, {}},
      {"trail byte 0x0D is no separator", "\x81\r\nB", {"\x81\r\nB"}},
      {"GBK lines",
       "\\Mir200\\Envir\\公告.txt\r\n\\Mir200\\行会.txt",
       {"\\Mir200\\Envir\\公告.txt", "\\Mir200\\行会.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTemplateFile(c.bytes), c.lines) << c.name;
}

TEST(TemplateFile, WritersProduceTheFormsTheirMomentNeedsAndReadBackTheSameLines) {
  struct Case {
    Lines lines;
    std::string afterAdding, afterRemoving;
  } cases[] = {
      {{}, "", ""},
      {{"A"}, "A", "A\r\n"},
      {{"A", "B"}, "A\r\nB", "A\r\nB\r\n"},
      {{"A", ""}, "A\r\n", "A\r\n\r\n"},
      {{"", "B"}, "\r\nB", "\r\nB\r\n"},
  };
  // The adding form has CR LF between lines, the removing form after each one. For A and an empty
  // line that is "A\r\n" against "A\r\n\r\n", so only the removing form is read back here.
  for (const Case& c : cases) {
    EXPECT_EQ(TemplateFileAfterAdding(c.lines), c.afterAdding);
    EXPECT_EQ(TemplateFileAfterRemoving(c.lines), c.afterRemoving);
    EXPECT_EQ(ParseTemplateFile(c.afterRemoving), c.lines);
  }
  // A line added last is read back, unless it is empty: an empty last piece is no line.
  EXPECT_EQ(ParseTemplateFile(TemplateFileAfterAdding({"A", "B"})), (Lines{"A", "B"}));
  EXPECT_EQ(ParseTemplateFile(TemplateFileAfterAdding({"A", ""})), (Lines{"A"}));
}

// A file cut in the middle of a character ends in a lead byte without its trail byte. Put
// before CR LF by a writer, that byte would take the CR as its trail byte, and the line and
// the next one would be read back as one line.
TEST(TemplateFile, ACharacterCutByTheFileEndIsNoPartOfTheLastLine) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"lead byte alone at the end", "A\r\nB\x81", {"A", "B"}},
      {"lead byte alone before NUL", "A\r\nB\xD6\0\xD0"s, {"A", "B"}},
      {"nothing but a lead byte", "\x81", {}},
      {"a lone lead byte after CR LF", "A\r\n\x81", {"A"}},
      {"a whole character stays", "A\r\n\xD6\xD0", {"A", "\xD6\xD0"}},
      {"a character whose trail is CR stays", "A\r\n\x81\r", {"A", "\x81\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines read = ParseTemplateFile(c.bytes);
    EXPECT_EQ(read, c.lines);
    EXPECT_EQ(ParseTemplateFile(TemplateFileAfterRemoving(read)), read);
    Lines added = read;
    added.push_back("C");
    EXPECT_EQ(ParseTemplateFile(TemplateFileAfterAdding(added)), added);
  }
}

TEST(TemplateFile, WritersDropALeadByteThatLostItsTrailSoNoLinesRunTogether) {
  const Lines lines = {"\\Mir200\\a\x81", "\\Mir200\\b.txt", "\xFE"};
  const Lines readBack = {"\\Mir200\\a", "\\Mir200\\b.txt", ""};
  EXPECT_EQ(ParseTemplateFile(TemplateFileAfterRemoving(lines)), readBack);
  EXPECT_EQ(TemplateFileAfterAdding(lines), "\\Mir200\\a\r\n\\Mir200\\b.txt\r\n");
}

class TemplateListTest : public testing::Test {
 protected:
  void SetUp() override { Templates = std::make_unique<TemplateList>(); }
  void TearDown() override { Templates.reset(); }
};

TEST_F(TemplateListTest, PositionsCountFromOneAndRemovalMovesLaterOnesForward) {
  AppendTemplate({"B", {"1"}});
  AppendTemplate({"A", {}});
  AppendTemplate({"C", {"x", "y", "x"}});
  ASSERT_EQ(TemplateCount(), 3);
  EXPECT_EQ(TemplateAt(1)->name, "B");
  EXPECT_FALSE(TemplateAt(0));
  EXPECT_FALSE(TemplateAt(4));

  RemoveTemplateAt(1);
  EXPECT_EQ(TemplateCount(), 2);
  EXPECT_EQ(TemplateAt(1)->name, "A");
  EXPECT_EQ(TemplateAt(2)->name, "C");
  RemoveTemplateAt(3);  // past the end: nothing
  RemoveTemplateAt(0);
  EXPECT_EQ(TemplateCount(), 2);

  // C stands at position 2 by now. Both of its x lines go, not just the first.
  RemoveTemplateLines(2, "x");
  EXPECT_EQ(TemplateLinesAt(2), (Lines{"y"}));
  AppendTemplateLine(2, "z");
  AppendTemplateLine(9, "lost");
  EXPECT_EQ(TemplateLinesAt(2), (Lines{"y", "z"}));
  EXPECT_FALSE(TemplateLinesAt(3));
}

}  // namespace
}  // namespace kvt
