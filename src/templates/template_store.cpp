// The template list and the template file format; no window is involved here.
#include <algorithm>

#include "platform/gbk_text.h"
#include "templates/templates.h"

namespace kvt {

// Each operation below tests this pointer before it locks, because the mutex lives inside the list
// itself; the lock therefore guards the items, not the pointer. While it is null, changes do
// nothing and reads give 0 or nullopt.
std::unique_ptr<TemplateList> Templates;

namespace {

// Reads the item count without locking, so the caller must already hold the lock; std::mutex
// cannot be taken twice by one thread. With three templates, positions 1 to 3 pass, 0 and 4 fail.
bool Valid(int pos) { return Templates && pos >= 1 && pos <= static_cast<int>(Templates->items.size()); }

// A text whose last character is a lead byte without its trail byte (a file cut in the
// middle of a character) loses that byte. Written before CR LF it would take the CR as
// its trail byte, and the line and the next one would be read back as one.
std::string_view WithoutCutCharacter(std::string_view text) {
  size_t i = 0;
  while (i + 1 < text.size()) i += gbk::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  const bool cut = i + 1 == text.size() && gbk::IsLeadByte(static_cast<unsigned char>(text[i]));
  return cut ? text.substr(0, i) : text;
}

}  // namespace

int TemplateCount() {
  if (!Templates) return 0;
  std::lock_guard<std::mutex> hold(Templates->lock);
  return static_cast<int>(Templates->items.size());
}

std::optional<MergeTemplate> TemplateAt(int pos) {
  if (!Templates) return std::nullopt;
  std::lock_guard<std::mutex> hold(Templates->lock);
  if (!Valid(pos)) return std::nullopt;
  // The copy is made before the lock is released, so later changes to the list do not reach the
  // caller's template.
  return Templates->items[pos - 1];
}

void AppendTemplate(MergeTemplate t) {
  if (!Templates) return;
  std::lock_guard<std::mutex> hold(Templates->lock);
  Templates->items.push_back(std::move(t));
}

void RemoveTemplateAt(int pos) {
  if (!Templates) return;
  std::lock_guard<std::mutex> hold(Templates->lock);
  // Later templates move down one position: after 2 of 3 is removed, the former 3 answers to 2.
  if (Valid(pos)) Templates->items.erase(Templates->items.begin() + (pos - 1));
}

void AppendTemplateLine(int pos, const std::string& line) {
  if (!Templates) return;
  std::lock_guard<std::mutex> hold(Templates->lock);
  if (Valid(pos)) Templates->items[pos - 1].lines.push_back(line);
}

void RemoveTemplateLines(int pos, const std::string& line) {
  if (!Templates) return;
  std::lock_guard<std::mutex> hold(Templates->lock);
  // Compares whole strings byte for byte, so a line differing only in letter case stays.
  if (Valid(pos)) std::erase(Templates->items[pos - 1].lines, line);
}

std::optional<std::vector<std::string>> TemplateLinesAt(int pos) {
  if (!Templates) return std::nullopt;
  std::lock_guard<std::mutex> hold(Templates->lock);
  if (!Valid(pos)) return std::nullopt;
  return Templates->items[pos - 1].lines;
}

std::vector<std::string> ParseTemplateFile(std::string_view bytes) {
  const std::string text = gbk::UpToNul(bytes);
  return gbk::SplitCrLf(WithoutCutCharacter(text));
}

std::string TemplateFileAfterAdding(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += WithoutCutCharacter(lines[i]);
    if (i + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

std::string TemplateFileAfterRemoving(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += WithoutCutCharacter(line);
    out += "\r\n";
  }
  return out;
}

}  // namespace kvt
