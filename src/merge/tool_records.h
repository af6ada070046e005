// The texts exchanged with the outside merge tool that need no window: the tool's folder,
// its file list and what its record files put into the merge result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"

namespace kvt {

// The tool's folder: its program path up to and including the last backslash, found
// walking GBK characters (a trail byte 0x5C is no separator); empty without a backslash.
std::string ToolDirOf(std::string_view toolPath);

// Where one of the tool's files lies. A tool named without a folder runs from the current
// folder, so its files are put there. The bare name alone would not do: the profile calls
// take a bare INI name from the Windows folder, where the tool never looks.
std::string ToolFilePath(std::string_view toolDir, std::string_view fileName);

// The file list: one "main path|secondary path" line per template line, each ending in
// CR LF; nothing at all without lines.
std::string ToolFileListBytes(std::string_view mainDir, std::string_view slaveDir,
                              const std::vector<std::string>& templateLines);

// The four numbers of a record file's bytes: the text up to the first NUL, cut into lines
// at CR LF; lines 1 to 4 lose a label of 12, 13, 13 and 16 bytes and give id, hum, mir and
// hero. A missing line gives 0, as a line without digits does; a number beyond the 32-bit
// range is held at the nearest limit.
struct RecordNumbers {
  int32_t id = 0;
  int32_t hum = 0;
  int32_t mir = 0;
  int32_t hero = 0;
};
RecordNumbers ParseRecordFile(std::string_view bytes);

// Entry k (from 1) of the zones gets the zone's name and numbers. Missing entries before
// it are added empty, and entries after it stay, so no pass's result is lost.
void StorePassResult(MergeResult& result, int k, const std::string& zoneName, std::string_view recordBytes);

// The rename logs' bytes, each up to its first NUL, appended without a separator.
void AppendRenameLogs(MergeResult& result, std::string_view ids, std::string_view chars, std::string_view guilds);

}  // namespace kvt
