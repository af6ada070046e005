// Text helpers for GBK (code page 936) byte strings.
//
// Every text of the program is a GBK byte string. Lengths and positions count bytes;
// positions are 1-based and -1 means "not found". A character is one byte below 0x80,
// or a byte of 0x80 or above together with the byte after it (the lead byte and its
// trail byte), so a trail byte that happens to equal '\\' or CR never counts as one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gbk {

// True for a byte that starts a two-byte character.
inline bool IsLeadByte(unsigned char b) { return b >= 0x80; }

// First occurrence of `what` in `text` that begins at a character boundary, searching
// from the 1-based byte position `from`. An empty `what` is never found.
int Find(std::string_view text, std::string_view what, int from = 1);

// As Find, with ASCII letters compared without regard to case.
int FindIgnoreCase(std::string_view text, std::string_view what, int from = 1);

// Last occurrence of `what` in `text` that begins at a character boundary.
int FindLast(std::string_view text, std::string_view what);

// The first / last n bytes (all of the text when it is shorter; empty for n <= 0).
std::string Left(std::string_view text, int n);
std::string Right(std::string_view text, int n);

// The bytes up to the first NUL byte (all of them when there is none).
std::string UpToNul(std::string_view bytes);

// Split at CR LF. The text is walked character by character, so a CR right after a lead
// byte belongs to that character. Every piece between two separators is a line, an empty
// one too; the piece after the last separator is kept only when it is not empty. A bare
// LF or a bare CR stays inside its line. An empty text has no lines.
std::vector<std::string> SplitCrLf(std::string_view text);

// Decimal number at the start of the text. The GBK full-width forms of the ASCII
// characters (0xA3 0xA1..0xFE) and the full-width space (0xA1 0xA1) count as their ASCII
// forms. Leading white space is skipped, an optional sign is taken, then the decimal
// digits after it; a text without digits gives 0. A value beyond the 32-bit range is
// held at the nearest limit.
int32_t ToInteger(std::string_view text);

// Decimal text of a number, with a leading '-' when negative.
std::string FromInteger(int64_t value);

// A text of n spaces (empty for n <= 0).
std::string Spaces(int n);

}  // namespace gbk
