#include "merge/tool_files.h"

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "templates/templates.h"
#include "windows/ids.h"

namespace kvt {
namespace {

constexpr char kToolSettingsFile[] = "Config.ini";
constexpr char kToolFileListFile[] = "TextFileName.txt";

// The paths of one zone that the tool merges, in the order of its settings keys.
struct ZoneKey {
  const char* key;
  const char* suffix;
};
constexpr ZoneKey kZoneKeys[] = {
    {"ID", "\\LoginSrv\\IDDB\\ID.DB"},
    {"Hum", "\\DBServer\\FDB\\Hum.DB"},
    {"Mir", "\\DBServer\\FDB\\Mir.DB"},
    {"HeroMir", "\\DBServer\\FDB\\HeroMir.DB"},
    {"Guild", "\\Mir200\\GuildBase\\"},
    {"Shop", "\\Mir200\\Envir\\UserData\\Shop.dat"},
    {"ShopItem", "\\Mir200\\Envir\\UserData\\ShopItem.dat"},
    {"!Setup", "\\Mir200\\!Setup.txt"},
};

void WriteZoneKeys(const std::string& settings, const char* section, const std::string& zoneDir) {
  // Each suffix brings its own leading backslash, so zoneDir must not end in one: "D:\Zone" gives
  // "D:\Zone\Mir200\!Setup.txt".
  for (const ZoneKey& k : kZoneKeys) sys::ProfileWrite(settings, section, k.key, zoneDir + k.suffix);
}

std::string ReadMainZoneFile(const std::string& mainDir, const char* name) {
  // A file that cannot be read counts as empty text, which adds nothing to a log and gives 0 for
  // each number.
  return sys::ReadWholeFile(mainDir + "\\" + name).value_or("");
}

}  // namespace

void WriteToolJobSettings(const std::string& toolDir, const std::string& mainDir) {
  const std::string settings = ToolFilePath(toolDir, kToolSettingsFile);
  const bool clean = ui::Checked(CleanCheck);
  const std::string minDays = ui::Text(MinDaysEdit);
  const std::string minLevel = ui::Text(MinLevelEdit);
  if (ui::ProgramEnding()) return;  // the reads gave nothing: the tool's settings stay as they are
  sys::ProfileWrite(settings, "Setup", "SavePath", mainDir + "\\");
  sys::ProfileWrite(settings, "Setup", "CleanData", clean ? "1" : "0");
  sys::ProfileWrite(settings, "Setup", "MinDay", minDays);
  sys::ProfileWrite(settings, "Setup", "MinLevel", minLevel);
  sys::ProfileWrite(settings, "Setup", "Replace", "1");
  sys::ProfileWrite(settings, "Master", "MirServer", mainDir);
  WriteZoneKeys(settings, "Master", mainDir);
}

void WriteToolPassSettings(const std::string& toolDir, const std::string& slaveDir) {
  const std::string settings = ToolFilePath(toolDir, kToolSettingsFile);
  // The clean-up choice reaches the tool through its check box only.
  sys::ProfileWrite(settings, "Setup", "CleanData", "0");
  // This value ends in a backslash while the "Master" one does not; the keys below still need
  // slaveDir bare.
  sys::ProfileWrite(settings, "Slave", "MirServer", slaveDir + "\\");
  WriteZoneKeys(settings, "Slave", slaveDir);
}

void WriteToolFileList(const std::string& toolDir, const std::string& mainDir, const std::string& slaveDir,
                       int templatePos) {
  const std::vector<std::string> lines = TemplateLinesAt(templatePos).value_or(std::vector<std::string>{});
  sys::WriteWholeFile(ToolFilePath(toolDir, kToolFileListFile), ToolFileListBytes(mainDir, slaveDir, lines));
}

void CollectPassResult(int k, const std::string& mainDir) {
  // Row 0 is the grid's header, so pass 1 reports in row 2.
  const int row = k + 1;
  ui::GridSetCell(TaskGrid, row, 0, "完成");
  if (!CurrentMergeResult) return;
  MergeResult& result = *CurrentMergeResult;
  // Appending is not repeatable: a second call for the same pass would double its logs, while
  // StorePassResult merely overwrites the entry.
  AppendRenameLogs(result, ReadMainZoneFile(mainDir, "帐号更改记录.txt"), ReadMainZoneFile(mainDir, "人物名称更改记录.txt"),
                   ReadMainZoneFile(mainDir, "行会名称更改记录.txt"));
  const std::string record = ReadMainZoneFile(mainDir, kRecordFileName);
  StorePassResult(result, k, ui::GridCell(TaskGrid, row, 1), record);
}

}  // namespace kvt
