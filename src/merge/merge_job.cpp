// The merge job. Its control calls are carried out by the runtime on MainWindow's thread
// while the job waits. Once the program is ending those calls are refused and give empty
// texts and -1, so the job tests for the end after every step that reads a control or
// waits, and stops before it could write a file, start the tool or click from such a value.
// An outside tool it has started keeps running then.
#include "merge/merge_job.h"

#include <windows.h>

#include <string>

#include "app/globals.h"
#include "merge/backup.h"
#include "merge/tool_files.h"
#include "platform/controls.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "tooldriver/tool_process.h"
#include "tooldriver/window_automation.h"
#include "windows/ids.h"

namespace kvt {
namespace {

constexpr int32_t kToolWindowWaitMs = 5000;

// The controls a merge locks, in the order they are disabled and enabled again.
constexpr ui::Control kLockedControls[] = {ClearTasksButton, ServerGrid,       TaskGrid,         SearchServersButton,
                                           ToolPathEdit,     BrowseToolButton, StartMergeButton, CleanCheck,
                                           MinDaysEdit,      MinLevelEdit,     BackupCheck};

ui::WorkerThread g_mergeThread;

// The values of one job, taken once at its set-up.
struct MergeRun {
  int zoneCount = 0;  // passes 1..zoneCount work on task rows 2..zoneCount+1
  std::string mainDir;
  std::string toolDir;
  int templatePos = 0;  // into Templates, from 1; 0 is no template
  std::string RecordFile() const { return mainDir + "\\" + kRecordFileName; }
};

// The tool instance that one pass drives.
struct ToolInstance {
  HWND window = nullptr;
  DWORD processId = 0;
  HWND startButton = nullptr;
};

enum class PassEnd {
  Next,          // done or timed out: the next pass runs
  NoToolWindow,  // no window within the limit: the early stop
  ToolGone,      // the window went during the pass; the wait has told the operator
  Stopped,       // the program is ending
};

enum class Drive {
  Clicked,
  RecordInTheWay,  // an earlier pass's record file could not be deleted
  Stopped,
};

bool Ending() { return ui::ProgramEnding(); }

void SetLockedControlsEnabled(bool enabled) {
  for (ui::Control c : kLockedControls) ui::SetEnabled(c, enabled);
}

// --- set-up ---------------------------------------------------------------------------

void ResetMergeResult() {
  MergeResult& result = *CurrentMergeResult;
  result.dupIds.clear();
  result.dupChars.clear();
  result.dupGuilds.clear();
  result.mainZone = ui::GridCell(TaskGrid, 1, 1);
  result.zones.clear();
}

bool SetUpRun(MergeRun& run) {
  const int rows = ui::GridRowCount(TaskGrid);
  ui::ProgressSetRange(MergeProgress, rows - 2);
  ui::ProgressSetPos(MergeProgress, 0);
  run.mainDir = ui::GridCell(TaskGrid, 1, 2);
  ResetMergeResult();
  BackupStampCounter = 0;
  run.toolDir = ToolDirOf(ui::Text(ToolPathEdit));
  if (Ending()) return false;
  WriteToolJobSettings(run.toolDir, run.mainDir);
  run.templatePos = ui::ComboSelected(TemplateCombo) + 1;
  run.zoneCount = ui::GridRowCount(TaskGrid) - 2;
  return !Ending();
}

// --- one pass -------------------------------------------------------------------------

// The zone marked, the tool's two files written for it and, when asked, the backup.
bool PreparePass(const MergeRun& run, int row) {
  ui::GridSetCell(TaskGrid, row, 0, "合区中");
  const std::string slaveDir = ui::GridCell(TaskGrid, row, 2);
  if (Ending()) return false;
  WriteToolPassSettings(run.toolDir, slaveDir);
  WriteToolFileList(run.toolDir, run.mainDir, slaveDir, run.templatePos);
  const bool backup = ui::Checked(BackupCheck);
  if (Ending()) return false;
  if (backup) BackupMainZone(run.mainDir, CurrentMergeResult->mainZone);
  return !Ending();
}

// The tool started as ToolPathEdit names it, and its window awaited.
HWND StartTool() {
  const std::string toolPath = ui::Text(ToolPathEdit);
  if (Ending()) return nullptr;
  StartToolHidden(toolPath);
  return WaitForTopWindow(kToolWindowCaption, kToolWindowWaitMs);
}

// The record file of the pass before must be gone before the click, or the wait would take
// it for this pass's end. The tool's clean-up box is set from CleanCheck and its start
// button clicked; none of the controls found is tested.
Drive DriveTool(const MergeRun& run, ToolInstance& tool) {
  sys::DeleteFileAt(run.RecordFile());
  GetWindowThreadProcessId(tool.window, &tool.processId);
  if (sys::Exists(run.RecordFile())) return Drive::RecordInTheWay;
  HWND group = FindChildWindow(tool.window, nullptr, kToolGroupClass, kToolGroupCaption);
  HWND check = FindChildWindow(group, nullptr, kToolCheckClass, kToolCheckCaption);
  const bool clean = ui::Checked(CleanCheck);
  if (Ending()) return Drive::Stopped;
  SendMessageA(check, BM_SETCHECK, clean ? 1 : 0, 0);
  tool.startButton = FindChildWindow(tool.window, nullptr, kToolButtonClass, kToolButtonCaption);
  PostMessageA(tool.startButton, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(tool.startButton, WM_LBUTTONUP, 0, 0);
  return Drive::Clicked;
}

RoundWaitResult AwaitPass(const MergeRun& run, ToolInstance& tool) {
  switch (DriveTool(run, tool)) {
    case Drive::Clicked:
      return WaitForMergeRound(tool.window, tool.startButton, run.RecordFile());
    case Drive::RecordInTheWay:
      return RoundTimedOut;  // nothing merged: the pass fails without a click
    case Drive::Stopped:
      break;
  }
  return RoundStopped;
}

// The pass's result, the progress and the end of the tool's process.
void ClosePass(const MergeRun& run, int k, const ToolInstance& tool, bool done) {
  if (done)
    CollectPassResult(k, run.mainDir);
  else
    ui::GridSetCell(TaskGrid, k + 1, 0, "失败");
  const int pos = ui::ProgressPos(MergeProgress);
  if (Ending()) return;
  ui::ProgressSetPos(MergeProgress, pos + 1);
  EndProcessById(tool.processId);
}

PassEnd RunPass(const MergeRun& run, int k) {
  if (!PreparePass(run, k + 1)) return PassEnd::Stopped;
  ToolInstance tool;
  tool.window = StartTool();
  if (Ending()) return PassEnd::Stopped;
  if (!tool.window) return PassEnd::NoToolWindow;
  const RoundWaitResult round = AwaitPass(run, tool);
  if (round == RoundStopped || Ending()) return PassEnd::Stopped;
  if (round == ToolGone) return PassEnd::ToolGone;
  ClosePass(run, k, tool, round == RoundDone);
  return Ending() ? PassEnd::Stopped : PassEnd::Next;
}

// --- the job's ends -------------------------------------------------------------------

// No window appeared: the tool started last keeps running, the zone stays "合区中".
void StopEarly() {
  ui::ShowError("合区失败，等待工具启动失败");
  if (!Ending()) SetLockedControlsEnabled(true);
}

// The operator has been told already; the controls are given back so that another job
// can start without a restart of the program.
void StopOnToolGone() { SetLockedControlsEnabled(true); }

void FinishRun() {
  SetLockedControlsEnabled(true);
  if (!Ending()) ui::OpenDialog(ResultWindow);
}

}  // namespace

void StartMerge() {
  if (ui::GridRowCount(TaskGrid) < 3) return ui::ShowError("合区任务最少两个区");
  if (!sys::Exists(ui::Text(ToolPathEdit))) return ui::ShowError("合区工具不存在");
  SetLockedControlsEnabled(false);
  // Without a thread nobody would unlock them.
  if (!g_mergeThread.Start(RunMergeJob)) SetLockedControlsEnabled(true);
}

void RunMergeJob() {
  MergeRun run;
  if (!SetUpRun(run)) return;
  for (int k = 1; k <= run.zoneCount; ++k) {
    switch (RunPass(run, k)) {
      case PassEnd::Next:
        break;
      case PassEnd::NoToolWindow:
        return StopEarly();
      case PassEnd::ToolGone:
        return StopOnToolGone();
      case PassEnd::Stopped:
        return;
    }
  }
  FinishRun();
}

}  // namespace kvt
