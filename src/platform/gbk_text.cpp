#include "platform/gbk_text.h"

#include <cstddef>
#include <limits>

namespace gbk {
namespace {

using Size = std::size_t;

// Index of the character that follows the one starting at `i`. A lead byte at the very
// end has no trail byte and stands alone, so the walk never runs past the text.
Size NextChar(std::string_view text, Size i) {
  const bool two_bytes = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
  return i + (two_bytes ? 2 : 1);
}

// First character boundary at or after the 1-based position `from`.
Size FirstBoundaryFrom(std::string_view text, int from) {
  const Size start = from <= 1 ? 0 : static_cast<Size>(from) - 1;
  Size i = 0;
  while (i < start && i < text.size()) i = NextChar(text, i);
  return i;
}

unsigned char FoldAscii(unsigned char b) {
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// Matching starts at a character boundary in `text`, so walking `text` tells which bytes
// are trail bytes; those are compared exactly because a trail such as 'A' is not a letter.
bool MatchesIgnoringCase(std::string_view text, Size at, std::string_view what) {
  bool trail = false;
  for (Size k = 0; k < what.size(); ++k) {
    const auto t = static_cast<unsigned char>(text[at + k]);
    const auto w = static_cast<unsigned char>(what[k]);
    if (trail ? t != w : FoldAscii(t) != FoldAscii(w)) return false;
    trail = !trail && IsLeadByte(t);
  }
  return true;
}

bool MatchesExactly(std::string_view text, Size at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

template <typename Matches>
int FindFirstAtBoundary(std::string_view text, std::string_view what, int from, Matches matches) {
  if (what.empty() || what.size() > text.size()) return -1;
  for (Size i = FirstBoundaryFrom(text, from); i + what.size() <= text.size(); i = NextChar(text, i)) {
    if (matches(text, i, what)) return static_cast<int>(i) + 1;
  }
  return -1;
}

// The ASCII meaning of the character at `i`: the byte itself, the ASCII form of a
// full-width character, or -1 for any other character. `next` receives where the
// following character starts.
int AsciiFormAt(std::string_view text, Size i, Size& next) {
  next = NextChar(text, i);
  const auto b = static_cast<unsigned char>(text[i]);
  if (!IsLeadByte(b)) return b;
  if (next - i < 2) return -1;
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  if (b == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return trail - 0x80;
  if (b == 0xA1 && trail == 0xA1) return ' ';
  return -1;
}

bool IsSpaceForm(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigitForm(int c) { return c >= '0' && c <= '9'; }

}  // namespace

int Find(std::string_view text, std::string_view what, int from) {
  return FindFirstAtBoundary(text, what, from, MatchesExactly);
}

int FindIgnoreCase(std::string_view text, std::string_view what, int from) {
  return FindFirstAtBoundary(text, what, from, MatchesIgnoringCase);
}

int FindLast(std::string_view text, std::string_view what) {
  if (what.empty()) return -1;
  int last = -1;
  for (Size i = 0; i + what.size() <= text.size(); i = NextChar(text, i)) {
    if (MatchesExactly(text, i, what)) last = static_cast<int>(i) + 1;
  }
  return last;
}

std::string Left(std::string_view text, int n) {
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<Size>(n)));
}

std::string Right(std::string_view text, int n) {
  if (n <= 0) return {};
  const Size count = static_cast<Size>(n);
  return std::string(count >= text.size() ? text : text.substr(text.size() - count));
}

std::string UpToNul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

std::vector<std::string> SplitCrLf(std::string_view text) {
  std::vector<std::string> lines;
  Size line_start = 0;
  Size i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.emplace_back(text.substr(line_start, i - line_start));
      i += 2;
      line_start = i;
    } else {
      i = NextChar(text, i);
    }
  }
  if (line_start < text.size()) lines.emplace_back(text.substr(line_start));
  return lines;
}

int32_t ToInteger(std::string_view text) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  Size i = 0;
  Size next = 0;
  int c = -1;
  while (i < text.size() && IsSpaceForm(c = AsciiFormAt(text, i, next))) i = next;
  if (i >= text.size()) return 0;

  const bool negative = c == '-';
  if (c == '-' || c == '+') i = next;

  // Growth stops just past the largest magnitude either sign can hold, so the sum
  // stays far from overflowing and still clamps correctly below.
  int64_t magnitude = 0;
  while (i < text.size() && IsDigitForm(c = AsciiFormAt(text, i, next))) {
    if (magnitude <= kMax) magnitude = magnitude * 10 + (c - '0');
    i = next;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > kMax) return static_cast<int32_t>(kMax);
  if (value < kMin) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(value);
}

std::string FromInteger(int64_t value) { return std::to_string(value); }

std::string Spaces(int n) { return n <= 0 ? std::string() : std::string(static_cast<Size>(n), ' '); }

}  // namespace gbk
