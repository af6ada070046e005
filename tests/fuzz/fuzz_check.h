// What every fuzz target shares: a failed property ends the run with a message, so that
// libFuzzer records the input as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "\n*** property broken at %s:%d: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)

inline bool IsLead(unsigned char b) { return b >= 0x80; }

// Where each character of a GBK text starts, found by walking it from the front: a byte of
// 0x80 or above takes the byte after it, when there is one.
inline std::vector<bool> CharacterStarts(std::string_view text) {
  std::vector<bool> starts(text.size(), false);
  size_t i = 0;
  while (i < text.size()) {
    starts[i] = true;
    i += (IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  return starts;
}

// The text up to its first NUL.
inline std::string_view BeforeNul(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') return bytes.substr(0, i);
  return bytes;
}

// The pieces between CR LF pairs that start a character; an empty last piece is no line.
inline std::vector<std::string> LinesOf(std::string_view text) {
  const std::vector<bool> starts = CharacterStarts(text);
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < text.size();) {
    if (starts[i] && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(current);
      current.clear();
      i += 2;
    } else {
      current.push_back(text[i++]);
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// A lead byte that ends the text without its trail byte, dropped.
inline std::string_view WithoutLoneLeadAtEnd(std::string_view text) {
  if (text.empty()) return text;
  const std::vector<bool> starts = CharacterStarts(text);
  const size_t last = text.size() - 1;
  return starts[last] && IsLead(static_cast<unsigned char>(text[last])) ? text.substr(0, last) : text;
}

}  // namespace fuzz
