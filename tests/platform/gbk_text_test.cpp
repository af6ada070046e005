#include "platform/gbk_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Real GBK characters, kept as named constants so that a hex escape never swallows the
// letter that follows it in a literal.
const std::string kZhong = "\xD6\xD0";           // 中
const std::string kBiao = "\xB1\xED";            // 表, trail byte is not ASCII
const std::string kTrailBackslash = "\x95\x5C";  // trail byte is '\\'
const std::string kTrailUpperA = "\x81\x41";     // trail byte is 'A'
const std::string kTrailLowerA = "\x81\x61";     // trail byte is 'a'
// 0x0D lies outside the usual GBK trail range of 0x40 to 0xFE. The split test uses it to show that
// a lead byte takes even a CR along with it.
const std::string kTrailCr = "\x81\x0D";         // trail byte is CR
const std::string kFullSpace = "\xA1\xA1";
// Full-width forms are 0xA3 followed by the ASCII code plus 0x80: '+' is 0x2B and becomes 0xAB,
// '1' is 0x31 and becomes 0xB1. The full-width space above does not follow this pattern.
const std::string kFullPlus = "\xA3\xAB";
const std::string kFullMinus = "\xA3\xAD";
const std::string kFull1 = "\xA3\xB1";
const std::string kFull2 = "\xA3\xB2";
const std::string kFull5 = "\xA3\xB5";

struct FindCase {
  const char* name;
  std::string text;
  std::string what;
  // Byte positions starting at 1, here and in expected.
  int from;
  int expected;
};

void RunFindCases(const std::vector<FindCase>& cases, int (*find)(std::string_view, std::string_view, int)) {
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(c.text, c.what, c.from), c.expected);
  }
}

// A match must start at a character boundary but may end inside a character: "b\xD6" is found in
// "ab中" although it cuts 中 in half. A start position of zero or less means the first byte.
TEST(GbkTextTest, FindReportsOnlyMatchesAtCharacterBoundaries) {
  // Two 中 in a row are the bytes D6 D0 D6 D0. The pair D0 D6 stands at byte 2, a trail byte, and
  // is therefore no match. A search for 中 from byte 2 moves on to the next character and reports
  // 3.
  RunFindCases(
      {
          {"plain ascii", "abcabc", "bc", 1, 2},
          {"from skips an earlier match", "abcabc", "bc", 3, 5},
          {"from exactly at a match", "abcabc", "bc", 5, 5},
          {"from past the last match", "abcabc", "bc", 6, -1},
          {"from zero means the start", "abcabc", "bc", 0, 2},
          {"negative from means the start", "abcabc", "bc", -7, 2},
          {"from beyond the text", "abc", "c", 10, -1},
          {"two-byte character after ascii", "a" + kZhong + "b", kZhong, 1, 2},
          {"backslash trail byte is not a backslash", "a" + kTrailBackslash, "\\", 1, -1},
          {"real backslash after a backslash trail", kTrailBackslash + "\\", "\\", 1, 3},
          {"bytes straddling two characters", kZhong + kZhong, "\xD0\xD6", 1, -1},
          {"from inside a character moves to the next one", kTrailBackslash + "\\", "\\", 2, 3},
          {"from inside a character skips that character", kZhong + kZhong, kZhong, 2, 3},
          {"match may run into a character", "ab" + kZhong, "b\xD6", 1, 2},
          {"lone lead byte at the end", "a\xD6", "\xD6", 1, 2},
          {"empty what", "abc", "", 1, -1},
          {"empty text", "", "a", 1, -1},
          {"what longer than text", "ab", "abc", 1, -1},
      },
      gbk::Find);
}

// Trail bytes stay exact, since 0x81 0x41 and 0x81 0x61 are two different characters. '[' and '{'
// differ by 0x20 just as 'A' and 'a' do, so folding by that bit alone would wrongly make "[x]"
// equal to "{X}".
TEST(GbkTextTest, FindIgnoreCaseFoldsOnlyAsciiLetters) {
  RunFindCases(
      {
          {"upper what, lower text", "hello world", "WORLD", 1, 7},
          {"lower what, upper text", "HELLO", "ello", 1, 2},
          {"mixed case with from", "aBcAbC", "abc", 2, 4},
          {"ascii after a character folds", kZhong + "A", kZhong + "a", 1, 1},
          {"upper trail byte is not folded", kTrailUpperA, kTrailLowerA, 1, -1},
          {"lower trail byte is not folded", kTrailLowerA, kTrailUpperA, 1, -1},
          {"same trail byte still matches", "x" + kTrailUpperA, kTrailUpperA, 1, 2},
          {"trail byte is not a match start", kTrailUpperA, "a", 1, -1},
          {"from inside a character", kTrailUpperA + "a", "A", 2, 3},
          {"non-letter punctuation is exact", "[x]", "{X}", 1, -1},
          {"backslash trail byte is not a backslash", kTrailBackslash, "\\", 1, -1},
          {"empty what", "abc", "", 1, -1},
      },
      gbk::FindIgnoreCase);
}

// Whether a byte starts a character depends on the bytes before it, so looking backwards from the
// end is not enough. In D6 D6 D6 the first two bytes form one character and the third stands
// alone, which makes 3 the answer; with two bytes it is 1.
TEST(GbkTextTest, FindLastReportsTheLastBoundaryMatch) {
  struct Case {
    const char* name;
    std::string text;
    std::string what;
    int expected;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "abcabc", "bc", 5},
      {"overlapping matches", "aaa", "aa", 2},
      {"absent", "abc", "x", -1},
      {"empty what", "abc", "", -1},
      {"what longer than text", "ab", "abc", -1},
      {"backslash trail after a real backslash", "\\" + kTrailBackslash, "\\", 1},
      {"only a backslash trail", kTrailBackslash, "\\", -1},
      {"bytes straddling two characters", kZhong + kZhong, "\xD0\xD6", -1},
      {"second lead byte is a trail byte", "\xD6\xD6", "\xD6", 1},
      {"lone lead byte at the end", "\xD6\xD6\xD6", "\xD6", 3},
      {"last of several characters", kBiao + "a" + kBiao, kBiao, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gbk::FindLast(c.text, c.what), c.expected);
  }
}

// Both cut by bytes and may split a character: the left 1 of "中b" is the lone byte 0xD6. A count
// beyond the length gives the whole text, zero or less gives nothing.
TEST(GbkTextTest, LeftAndRightCountBytes) {
  struct Case {
    std::string text;
    int n;
    std::string left;
    std::string right;
  };
  const std::vector<Case> cases = {
      {"abc", 2, "ab", "bc"},
      {"abc", 3, "abc", "abc"},
      {"abc", 10, "abc", "abc"},
      {"abc", 0, "", ""},
      {"abc", -1, "", ""},
      {"", 2, "", ""},
      {kZhong + "b", 1, "\xD6", "b"},
      {"a" + kBiao, 2, "a\xB1", kBiao},
  };
  for (const Case& c : cases) {
    // PrintToString escapes bytes that are not printable, so half a character stays readable in
    // the failure text.
    SCOPED_TRACE(testing::Message() << "text=" << testing::PrintToString(c.text) << " n=" << c.n);
    EXPECT_EQ(gbk::Left(c.text, c.n), c.left);
    EXPECT_EQ(gbk::Right(c.text, c.n), c.right);
  }
}

TEST(GbkTextTest, UpToNulStopsAtTheFirstNul) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ab\0cd\0"s, "ab"}, {"\0abc"s, ""}, {"abc", "abc"}, {"", ""}, {kZhong + "\0"s + kBiao, kZhong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(gbk::UpToNul(c.bytes), c.expected);
  }
}

// CR LF ends a line rather than dividing two, so "A\r\n" is one line and "A\r\n\r\n" is two, the
// second empty.
TEST(GbkTextTest, SplitCrLfSeparatesOnlyAtCharacterBoundaries) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    Lines expected;
  };
  // In "\xD6\r\n\r\n" the first CR belongs to 0xD6 and the LF after it is ordinary text. Only the
  // second CR LF separates, leaving the one line "\xD6\r\n".
  const std::vector<Case> cases = {
      {"two lines", "A\r\nB", {"A", "B"}},
      {"trailing separator adds no line", "A\r\nB\r\n", {"A", "B"}},
      {"empty line in the middle", "A\r\n\r\nB", {"A", "", "B"}},
      {"empty line at the end", "A\r\n\r\n", {"A", ""}},
      {"two empty lines at the end", "A\r\n\r\n\r\n", {"A", "", ""}},
      {"separator alone", "\r\n", {""}},
      {"empty text", "", {}},
      {"no separator", "A", {"A"}},
      {"bare LF stays in the line", "A\nB", {"A\nB"}},
      {"bare CR stays in the line", "A\rB\r", {"A\rB\r"}},
      {"LF CR is not a separator", "A\n\rB", {"A\n\rB"}},
      {"CR trail byte does not separate", kTrailCr + "\nB", {kTrailCr + "\nB"}},
      {"CR trail then a real separator", "\xD6\r\n\r\n", {"\xD6\r\n"}},
      {"GBK lines", kZhong + "\r\n" + kBiao, {kZhong, kBiao}},
      {"backslash trail before separator", kTrailBackslash + "\r\nB", {kTrailBackslash, "B"}},
      {"lone lead byte in the last line", "A\r\n\xD6", {"A", "\xD6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gbk::SplitCrLf(c.text), c.expected);
  }
}

TEST(GbkTextTest, ToIntegerReadsAsciiAndFullWidthNumbers) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* name;
    std::string text;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"plain", "57", 57},
      {"leading zeros", "007", 7},
      {"space, sign, stop at character", " -3 " + kZhong, -3},
      {"ascii plus", "+5", 5},
      {"all ascii white space", "\t\n\v\f\r 8", 8},
      {"full-width digits", kFull1 + kFull2, 12},
      {"full-width minus", kFullMinus + kFull1 + kFull2, -12},
      {"full-width plus, stop at letter", "  " + kFullPlus + "7x", 7},
      {"mixed digit forms", kFull1 + "2" + kFull5, 125},
      {"ascii minus, full-width digit", "-" + kFull1, -1},
      {"full-width space", kFullSpace + "42", 42},
      {"several full-width spaces", kFullSpace + " " + kFullSpace + "9", 9},
      {"stop at white space", "1 2", 1},
      {"stop at a two-byte character", "5\x81\x35", 5},
      {"stop at a lone lead byte", "12\xA3", 12},
      {"letters only", "abc", 0},
      {"empty", "", 0},
      {"white space only", " \t" + kFullSpace, 0},
      {"sign only", "-", 0},
      {"full-width sign only", kFullMinus, 0},
      {"space between sign and digits", "- 5", 0},
      {"two signs", "+-5", 0},
      {"text before digits", "\xD0\xC2\xBC\xC7\xC2\xBC:57", 0},
      {"other A1 character is not a space",
       "\xA1\xA2"
       "5",
       0},
      {"A3 A0 is not a full-width form",
       "\xA3\xA0"
       "5",
       0},
      {"largest int32", "2147483647", kMax},
      {"smallest int32", "-2147483648", kMin},
      {"just above int32", "2147483648", kMax},
      {"just below int32", "-2147483649", kMin},
      {"far above int32", "99999999999", kMax},
      {"far below int32", "-99999999999", kMin},
      {"beyond int64 too", std::string(40, '9'), kMax},
      {"beyond int64, negative", "-" + std::string(40, '9'), kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gbk::ToInteger(c.text), c.expected);
  }
}

// A view that ends on a lead byte must not borrow the byte after it, even when the
// underlying buffer goes on with a valid trail byte.
TEST(GbkTextTest, ViewEndingInLeadByteStopsAtItsEnd) {
  const std::string buffer = "12" + kFull5 + "\r\n";
  // The view ends on 0xA3 while the buffer goes on with 0xB5. Reading one byte too far would see a
  // full-width 5 and return 125 instead of 12.
  const std::string_view cut(buffer.data(), 3);
  EXPECT_EQ(gbk::ToInteger(cut), 12);
  EXPECT_EQ(gbk::SplitCrLf(cut), std::vector<std::string>{"12\xA3"});
  EXPECT_EQ(gbk::Find(cut, "\xA3"), 3);
}

TEST(GbkTextTest, FromIntegerWritesDecimal) {
  struct Case {
    int64_t value;
    std::string expected;
  };
  // The smallest int64 has no positive counterpart, so a conversion that first drops the sign
  // would fail on it.
  const std::vector<Case> cases = {
      {0, "0"},
      {57, "57"},
      {-3, "-3"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbk::FromInteger(c.value), c.expected);
  }
}

TEST(GbkTextTest, FromIntegerRoundTripsThroughToInteger) {
  for (int32_t value :
       {0, 1, -1, 123456, -987654, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(gbk::ToInteger(gbk::FromInteger(value)), value);
  }
}

TEST(GbkTextTest, SpacesGivesExactCount) {
  struct Case {
    int n;
    std::string expected;
  };
  // A negative count gives an empty string, the same as zero.
  const std::vector<Case> cases = {{3, "   "}, {1, " "}, {0, ""}, {-4, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(gbk::Spaces(c.n), c.expected) << "n=" << c.n;
  }
}

}  // namespace
