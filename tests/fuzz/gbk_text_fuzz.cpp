// The GBK text helpers: finds land on character boundaries and match, left and right stay
// inside the text, a split joined again gives the text back, numbers written as text read
// back. The input gives a pattern, a start, a count and a number; the rest is the text.
#include <algorithm>
#include <climits>
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "platform/gbk_text.h"

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A match at i: every byte equal, except that the bytes starting a character (in the
// text's own walk) may differ in the case of an ASCII letter.
bool MatchesAt(std::string_view text, const std::vector<bool>& starts, size_t i, std::string_view what,
               bool ignoreCase) {
  for (size_t k = 0; k < what.size(); ++k) {
    const bool fold = ignoreCase && starts[i + k];
    if (fold ? Fold(text[i + k]) != Fold(what[k]) : text[i + k] != what[k]) return false;
  }
  return true;
}

int ReferenceFind(std::string_view text, std::string_view what, int from, bool ignoreCase, bool last) {
  if (what.empty() || what.size() > text.size()) return -1;
  const std::vector<bool> starts = fuzz::CharacterStarts(text);
  const size_t first = last ? 0 : static_cast<size_t>(std::max(from, 1) - 1);
  int found = -1;
  for (size_t i = first; i + what.size() <= text.size(); ++i) {
    if (!starts[i] || !MatchesAt(text, starts, i, what, ignoreCase)) continue;
    found = static_cast<int>(i) + 1;
    if (!last) break;
  }
  return found;
}

void CheckFinds(std::string_view text, std::string_view what, int from) {
  FUZZ_CHECK(gbk::Find(text, what, from) == ReferenceFind(text, what, from, false, false));
  FUZZ_CHECK(gbk::FindIgnoreCase(text, what, from) == ReferenceFind(text, what, from, true, false));
  FUZZ_CHECK(gbk::FindLast(text, what) == ReferenceFind(text, what, 1, false, true));
}

void CheckLeftRight(std::string_view text, int n) {
  const size_t want = n <= 0 ? 0 : std::min(text.size(), static_cast<size_t>(n));
  const std::string left = gbk::Left(text, n), right = gbk::Right(text, n);
  FUZZ_CHECK(left.size() == want && text.substr(0, want) == left);
  FUZZ_CHECK(right.size() == want && text.substr(text.size() - want) == right);
}

// The lines joined with CR LF are the text, less a final CR LF that starts a character.
void CheckSplit(std::string_view text) {
  const std::vector<std::string> lines = gbk::SplitCrLf(text);
  FUZZ_CHECK(lines == fuzz::LinesOf(text));
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\r\n") + lines[i];
  const std::vector<bool> starts = fuzz::CharacterStarts(text);
  const size_t n = text.size();
  const bool endsInSeparator = n >= 2 && starts[n - 2] && text.substr(n - 2) == "\r\n";
  FUZZ_CHECK(joined + (endsInSeparator ? "\r\n" : "") == text);
  FUZZ_CHECK(gbk::UpToNul(text) == fuzz::BeforeNul(text));
}

void CheckNumber(int64_t value) {
  const std::string text = gbk::FromInteger(value);
  FUZZ_CHECK(!text.empty());
  const size_t digitsFrom = text[0] == '-' ? 1 : 0;
  FUZZ_CHECK((value < 0) == (digitsFrom == 1) && text.size() > digitsFrom);
  FUZZ_CHECK(text.size() == digitsFrom + 1 || text[digitsFrom] != '0');
  for (size_t i = digitsFrom; i < text.size(); ++i) FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
  FUZZ_CHECK(gbk::ToInteger(text) == std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string what = in.ConsumeRandomLengthString(12);
  const int from = in.ConsumeIntegralInRange<int>(-2, 70);
  const int n = in.ConsumeIntegral<int>();
  const int64_t value = in.ConsumeIntegral<int64_t>();
  const std::string text = in.ConsumeRemainingBytesAsString();

  CheckFinds(text, what, from);
  CheckLeftRight(text, n);
  CheckSplit(text);
  CheckNumber(value);
  FUZZ_CHECK(gbk::Spaces(n % 300) == std::string(static_cast<size_t>(std::max(0, n % 300)), ' '));
  return 0;
}
