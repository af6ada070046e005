#include "app/startup.h"

#include "app/config_paths.h"
#include "app/globals.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "templates/templates.h"
#include "windows/ids.h"

namespace kvt {

std::unique_ptr<MergeResult> CurrentMergeResult;
std::string ConfigDir;
std::string SearchDir;
std::string ReportText;

namespace {

std::string ReadSetting(const char* key, const char* fallback) {
  return sys::ProfileRead(SettingsPath(), kSettingsSection, key, fallback);
}

void WriteSetting(const char* key, const std::string& value) {
  sys::ProfileWrite(SettingsPath(), kSettingsSection, key, value);
}

// The main window's chooser lists the templates in the order they were loaded.
void FillTemplateChooser() {
  int n = TemplateCount();
  for (int pos = 1; pos <= n; ++pos)
    if (std::optional<MergeTemplate> t = TemplateAt(pos)) ui::ComboAdd(TemplateCombo, t->name);
}

}  // namespace

std::string SettingsPath() { return ConfigDir + kSettingsFile; }

int ProgramEntry() {
  ui::PlatformStartup();
  InitGlobals();
  ui::RegisterExitRoutine(FreeGlobals);
  RegisterWindows();
  ui::LoadStartWindow(MainWindow);
  ui::RunEventLoop();
  return 0;
}

void InitGlobals() {
  CurrentMergeResult = std::make_unique<MergeResult>();
  // One empty zone is there from the start, so the list has a first element before any merge.
  CurrentMergeResult->zones.emplace_back();
  Templates = std::make_unique<TemplateList>();
}

void FreeGlobals() {
  CurrentMergeResult.reset();
  Templates.reset();
  ConfigDir.clear();
  ConfigDir.shrink_to_fit();
  ReportText.clear();
  ReportText.shrink_to_fit();
  SearchDir.clear();
  SearchDir.shrink_to_fit();
}

void MainWindowCreated() {
  ConfigDir = ConfigDirOf(sys::ProgramFolder());
  if (!sys::Exists(ConfigDir)) sys::CreateFolder(ConfigDir);
  if (!sys::Exists(ConfigDir + "结果")) sys::CreateFolder(ConfigDir + "结果");
  SearchDir = ReadSetting("目录", "D:\\");
  ui::SetText(ToolPathEdit, ReadSetting("工具目录", "请选择KVT官方合区工具"));
  ui::SetChecked(CleanCheck, SettingIsOn(ReadSetting("清理", "0")));
  ui::SetChecked(BackupCheck, SettingIsOn(ReadSetting("备份", "0")));
  ui::SetText(MinDaysEdit, ReadSetting("天", "90"));
  ui::SetText(MinLevelEdit, ReadSetting("级", "10"));
  ui::RegisterDropTarget(ServerDropTarget);
  ui::RegisterDropTarget(TaskDropTarget);
  if (sys::Exists(ConfigDir + kServerListCacheFile)) ui::GridLoad(ServerGrid, ConfigDir + kServerListCacheFile);
  LoadTemplates();
  FillTemplateChooser();
}

// The settings are saved before EndProgram, after which nothing here runs. SearchDir is read at
// start-up but not written back here.
bool MainWindowClosing() {
  WriteSetting("工具目录", ui::Text(ToolPathEdit));
  WriteSetting("清理", SettingOf(ui::Checked(CleanCheck)));
  WriteSetting("备份", SettingOf(ui::Checked(BackupCheck)));
  WriteSetting("天", ui::Text(MinDaysEdit));
  WriteSetting("级", ui::Text(MinLevelEdit));
  ui::EndProgram(0);
}

}  // namespace kvt
