/*
 * Converts between the tool's byte formats and the program's values, without touching files or
 * windows. ToolDirOf supplies the folder that ToolFilePath builds on, and ParseRecordFile supplies
 * the numbers that StorePassResult files under a pass. The MergeResult handed in by the caller is
 * the one thing changed here.
 */
#include "merge/tool_records.h"

#include "platform/gbk_text.h"

namespace kvt {
namespace {

// The number behind a label of `labelBytes` bytes; the cut counts bytes, as the tool's
// labels have fixed byte lengths.
int32_t NumberAfterLabel(const std::vector<std::string>& lines, size_t index, int labelBytes) {
  if (index >= lines.size()) return 0;
  const std::string& line = lines[index];
  // A line of 15 bytes with a 12-byte label leaves its last 3 bytes to convert. A line no longer
  // than its label gives a count of 0 or less, so Right returns an empty text and the number is 0.
  return gbk::ToInteger(gbk::Right(line, static_cast<int>(line.size()) - labelBytes));
}

}  // namespace

std::string ToolDirOf(std::string_view toolPath) {
  size_t end = 0;  // just past the last separator
  for (size_t i = 0; i < toolPath.size(); ++i) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(toolPath[i]))) {
      ++i;
      continue;
    }
    if (toolPath[i] == '\\') end = i + 1;
  }
  // For "C:\Tool\merge.exe" the last backslash is at index 7, so end is 8 and "C:\Tool\" is
  // returned.
  return std::string(toolPath.substr(0, end));
}

std::string ToolFilePath(std::string_view toolDir, std::string_view fileName) {
  std::string folder = toolDir.empty() ? std::string(".\\") : std::string(toolDir);
  // No separator is added, so a folder that is not empty must already end in one, as ToolDirOf
  // returns it.
  return folder + std::string(fileName);
}

std::string ToolFileListBytes(std::string_view mainDir, std::string_view slaveDir,
                              const std::vector<std::string>& templateLines) {
  std::string out;
  for (const std::string& line : templateLines) {
    out.append(mainDir).append(line).append("|").append(slaveDir).append(line).append("\r\n");
  }
  return out;
}

RecordNumbers ParseRecordFile(std::string_view bytes) {
  const std::vector<std::string> lines = gbk::SplitCrLf(gbk::UpToNul(bytes));
  RecordNumbers n;
  n.id = NumberAfterLabel(lines, 0, 12);
  n.hum = NumberAfterLabel(lines, 1, 13);
  n.mir = NumberAfterLabel(lines, 2, 13);
  n.hero = NumberAfterLabel(lines, 3, 16);
  return n;
}

void StorePassResult(MergeResult& result, int k, const std::string& zoneName, std::string_view recordBytes) {
  // Without this, k = 0 would make count - 1 wrap round to a huge index.
  if (k < 1) return;
  const size_t count = static_cast<size_t>(k);
  if (result.zones.size() < count) result.zones.resize(count);
  const RecordNumbers n = ParseRecordFile(recordBytes);
  // Taken after the resize, which may move the entries and leave an earlier reference dangling.
  ZoneResult& entry = result.zones[count - 1];
  entry.name = zoneName;
  entry.id = n.id;
  entry.hum = n.hum;
  entry.mir = n.mir;
  entry.hero = n.hero;
}

void AppendRenameLogs(MergeResult& result, std::string_view ids, std::string_view chars, std::string_view guilds) {
  result.dupIds += gbk::UpToNul(ids);
  result.dupChars += gbk::UpToNul(chars);
  result.dupGuilds += gbk::UpToNul(guilds);
}

}  // namespace kvt
