// The template files. The input is a template file; the bytes between its first NUL and
// the next one (which the reader never sees) are a line the editor adds.
#include "fuzz_check.h"
#include "templates/templates.h"

namespace {

using Lines = std::vector<std::string>;

// The reader of the harness: the text up to NUL, a cut character at its end dropped, split.
Lines ReadBack(std::string_view bytes) { return fuzz::LinesOf(fuzz::WithoutLoneLeadAtEnd(fuzz::BeforeNul(bytes))); }

// After an addition the last line goes without CR LF, so an empty last line is not read.
Lines WithoutEmptyLast(Lines lines) {
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void CheckWriters(const Lines& lines, const Lines& readBack) {
  FUZZ_CHECK(kvt::ParseTemplateFile(kvt::TemplateFileAfterRemoving(lines)) == readBack);
  FUZZ_CHECK(kvt::ParseTemplateFile(kvt::TemplateFileAfterAdding(lines)) == WithoutEmptyLast(readBack));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Lines lines = kvt::ParseTemplateFile(bytes);
  FUZZ_CHECK(lines == ReadBack(bytes));
  // Lines read from a file are written so that they read back as they are.
  CheckWriters(lines, lines);

  const std::string_view text = fuzz::BeforeNul(bytes);
  if (text.size() < bytes.size()) {
    const std::string_view added = fuzz::BeforeNul(bytes.substr(text.size() + 1));
    const Lines pieces = fuzz::LinesOf(added);
    // A line holds no CR LF of its own; such an addition is not a line.
    if (pieces.size() == 1 && pieces[0] == added) {
      Lines more = lines;
      more.emplace_back(added);
      Lines readBack = lines;
      readBack.emplace_back(fuzz::WithoutLoneLeadAtEnd(added));
      CheckWriters(more, readBack);
    }
  }
  return 0;
}
