// What the merge job writes for the outside merge tool and reads back from it: the tool's
// Config.ini and TextFileName.txt in its folder, its record files in the main zone.
#pragma once

#include <string>

#include "merge/tool_records.h"  // ToolDirOf

namespace kvt {

// Sections "Setup" and "Master" of the tool's Config.ini, once per job.
void WriteToolJobSettings(const std::string& toolDir, const std::string& mainDir);

// "CleanData" back to "0" and section "Slave", at the start of every pass.
void WriteToolPassSettings(const std::string& toolDir, const std::string& slaveDir);

// TextFileName.txt anew from the lines that the template at templatePos (from 1; 0 is
// none) holds now. A position past the end of Templates, as when the chosen template was
// deleted during the merge, writes the empty list: the list of the pass before names the
// previous secondary zone and must not reach the tool again.
void WriteToolFileList(const std::string& toolDir, const std::string& mainDir, const std::string& slaveDir,
                       int templatePos);

// After a finished pass k (task row k+1): status "完成", the rename logs appended and the
// zone's entry filled from the record file. The tool has merged by then, so a record file
// that is short or gone still leaves "完成" and the zone's entry, with 0 for what it lacks.
void CollectPassResult(int k, const std::string& mainDir);

// The tool's record file in the main zone's folder.
inline constexpr char kRecordFileName[] = "新记录.txt";

}  // namespace kvt
