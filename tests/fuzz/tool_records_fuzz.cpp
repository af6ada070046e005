// The outside tool's files: the record file, the three rename logs, the tool's folder from
// its path and the text-to-integer behind them, each held against a small reference of
// its own; the settings' on/off values too. Every input is given to each of them.
#include <climits>

#include "app/config_paths.h"
#include "fuzz_check.h"
#include "merge/tool_records.h"
#include "platform/gbk_text.h"

namespace {

// The ASCII meaning of each character: the byte, the ASCII form of a full-width character
// (0xA3 0xA1..0xFE) or the full-width space, -1 for anything else.
std::vector<int> AsciiForms(std::string_view text) {
  const std::vector<bool> starts = fuzz::CharacterStarts(text);
  std::vector<int> forms;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!starts[i]) continue;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      forms.push_back(b);
    } else if (i + 1 >= text.size()) {
      forms.push_back(-1);
    } else {
      const auto t = static_cast<unsigned char>(text[i + 1]);
      forms.push_back(b == 0xA3 && t >= 0xA1 && t <= 0xFE ? t - 0x80 : (b == 0xA1 && t == 0xA1 ? ' ' : -1));
    }
  }
  return forms;
}

// Blanks, a sign, digits; the value held at the 32-bit limits, compared as digit texts.
int32_t ReferenceInteger(std::string_view text) {
  const std::vector<int> f = AsciiForms(text);
  size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || (f[i] >= '\t' && f[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  std::string digits;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    if (!(digits.empty() && f[i] == '0')) digits.push_back(static_cast<char>(f[i]));
    ++i;
  }
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return negative ? INT32_MIN : INT32_MAX;
  }
  const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int32_t ReferenceNumberOfLine(const std::vector<std::string>& lines, size_t index, size_t label) {
  if (index >= lines.size() || lines[index].size() <= label) return 0;
  return ReferenceInteger(std::string_view(lines[index]).substr(label));
}

void CheckRecordFile(std::string_view bytes) {
  const std::vector<std::string> lines = fuzz::LinesOf(fuzz::BeforeNul(bytes));
  const kvt::RecordNumbers n = kvt::ParseRecordFile(bytes);
  FUZZ_CHECK(n.id == ReferenceNumberOfLine(lines, 0, 12));
  FUZZ_CHECK(n.hum == ReferenceNumberOfLine(lines, 1, 13));
  FUZZ_CHECK(n.mir == ReferenceNumberOfLine(lines, 2, 13));
  FUZZ_CHECK(n.hero == ReferenceNumberOfLine(lines, 3, 16));

  kvt::MergeResult result;
  kvt::StorePassResult(result, 2, "zone", bytes);
  FUZZ_CHECK(result.zones.size() == 2 && result.zones[0].name.empty() && result.zones[0].id == 0);
  FUZZ_CHECK(result.zones[1].id == n.id && result.zones[1].hero == n.hero && result.zones[1].name == "zone");
}

// The last backslash that starts a character ends the folder.
std::string ReferenceToolDir(std::string_view path) {
  const std::vector<bool> starts = fuzz::CharacterStarts(path);
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (starts[i] && path[i] == '\\') end = i + 1;
  return std::string(path.substr(0, end));
}

// The input cut in three, appended twice after earlier texts.
void CheckRenameLogs(std::string_view bytes) {
  const size_t a = bytes.size() / 3, b = 2 * bytes.size() / 3;
  const std::string_view ids = bytes.substr(0, a), chars = bytes.substr(a, b - a), guilds = bytes.substr(b);
  kvt::MergeResult result;
  result.dupIds = "i";
  result.dupChars = "c";
  result.dupGuilds = "g";
  kvt::AppendRenameLogs(result, ids, chars, guilds);
  kvt::AppendRenameLogs(result, guilds, ids, chars);
  auto twice = [](std::string_view first, std::string_view second) {
    return std::string(fuzz::BeforeNul(first)) + std::string(fuzz::BeforeNul(second));
  };
  FUZZ_CHECK(result.dupIds == "i" + twice(ids, guilds));
  FUZZ_CHECK(result.dupChars == "c" + twice(chars, ids));
  FUZZ_CHECK(result.dupGuilds == "g" + twice(guilds, chars));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(gbk::ToInteger(bytes) == ReferenceInteger(bytes));
  CheckRecordFile(bytes);
  CheckRenameLogs(bytes);
  const std::string dir = kvt::ToolDirOf(bytes);
  FUZZ_CHECK(dir == ReferenceToolDir(bytes));
  FUZZ_CHECK(kvt::ToolFilePath(dir, "Config.ini") == (dir.empty() ? ".\\" : dir) + "Config.ini");
  FUZZ_CHECK(kvt::SettingIsOn(bytes) == (size == 1 && data[0] == '1'));
  return 0;
}
