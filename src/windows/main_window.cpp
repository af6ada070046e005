// MainWindow: its controls, and the handlers of the server list and the task list.
#include <array>

#include "app/config_paths.h"
#include "platform/controls.h"
#include "platform/prompts.h"
#include "platform/system.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

// clang-format off
const grid::Layout kServerGridLayout{{{"服务器名", 255, grid::Align::Left},
                                      {"登录端口", 60, grid::Align::Center},
                                      {"游戏路径", 195, grid::Align::Left}},
                                     20};
// The state column comes first, so the name is in column 1 here and not in 0 as in the server
// grid. The path is in column 2 in both grids, which lets IsListed serve both.
const grid::Layout kTaskGridLayout{{{"状态", 60, grid::Align::Center},
                                    {"服务器名", 200, grid::Align::Left},
                                    {"游戏路径", 250, grid::Align::Left}},
                                   20};
// clang-format on

constexpr COLORREF kRed = RGB(255, 0, 0);

// clang-format off
const std::array kMainControls{
    ui::ControlSpec{.id = ServerGroup.id, .kind = Kind::GroupBox, .x = 1, .y = 6, .w = 544, .h = 246,
                    .text = "服务器列表(支持拖放，双击分区添加任务)"},
    ui::ControlSpec{.id = ServerGrid.id, .kind = Kind::Grid, .parent = ServerGroup.id, .x = 4, .y = 15, .w = 534,
                    .h = 228, .grid = &kServerGridLayout},
    ui::ControlSpec{.id = ServerDropTarget.id, .kind = Kind::DropTarget, .target = ServerGrid.id},
    ui::ControlSpec{.id = BackupZipper.id, .kind = Kind::Zipper},
    ui::ControlSpec{.id = TaskGroup.id, .kind = Kind::GroupBox, .x = 0, .y = 288, .w = 544, .h = 246,
                    .text = "任务列表(支持拖放，双击分区删除任务)"},
    ui::ControlSpec{.id = TaskGrid.id, .kind = Kind::Grid, .parent = TaskGroup.id, .x = 4, .y = 15, .w = 534,
                    .h = 228, .grid = &kTaskGridLayout},
    ui::ControlSpec{.id = TaskDropTarget.id, .kind = Kind::DropTarget, .target = TaskGrid.id},
    ui::ControlSpec{.id = ToolFileDialog.id, .kind = Kind::FileDialog, .text = "指定KVT引擎官方合区工具",
                    .filter = "可执行文件（*.exe）|*.exe"},
    ui::ControlSpec{.id = DeleteServerButton.id, .kind = Kind::Button, .x = 8, .y = 256, .w = 80, .h = 24,
                    .text = "删除", .disabled = true},
    ui::ControlSpec{.id = SearchServersButton.id, .kind = Kind::Button, .x = 104, .y = 256, .w = 80, .h = 24,
                    .text = "一键搜索"},
    ui::ControlSpec{.id = ClearTasksButton.id, .kind = Kind::Button, .x = 200, .y = 256, .w = 80, .h = 24,
                    .text = "清空任务"},
    ui::ControlSpec{.id = TemplateCombo.id, .kind = Kind::EditableCombo, .x = 328, .y = 258, .w = 108, .h = 20,
                    .dropHeight = 160},
    ui::ControlSpec{.id = TemplateSettingsButton.id, .kind = Kind::Button, .x = 448, .y = 256, .w = 80, .h = 22,
                    .text = "文本设置"},
    ui::ControlSpec{.id = ToolPathLabel.id, .kind = Kind::Label, .x = 8, .y = 544, .w = 80, .h = 16,
                    .text = "合区工具路径"},
    ui::ControlSpec{.id = ToolPathEdit.id, .kind = Kind::Edit, .x = 82, .y = 543, .w = 286, .h = 20,
                    .textColour = kRed},
    ui::ControlSpec{.id = BrowseToolButton.id, .kind = Kind::Button, .x = 374, .y = 541, .w = 58, .h = 22,
                    .text = "浏览"},
    ui::ControlSpec{.id = StartMergeButton.id, .kind = Kind::Button, .x = 449, .y = 547, .w = 80, .h = 32,
                    .text = "开始合区"},
    ui::ControlSpec{.id = CleanCheck.id, .kind = Kind::Check, .x = 16, .y = 572, .w = 328, .h = 16,
                    .text = "清理             天未登录并且等级小于            级"},
    ui::ControlSpec{.id = MinDaysEdit.id, .kind = Kind::Edit, .x = 65, .y = 569, .w = 51, .h = 20, .text = "90",
                    .centred = true, .spinner = true, .above = CleanCheck.id},
    ui::ControlSpec{.id = MinLevelEdit.id, .kind = Kind::Edit, .x = 257, .y = 569, .w = 51, .h = 20, .text = "10",
                    .centred = true, .spinner = true, .above = CleanCheck.id},
    ui::ControlSpec{.id = BackupCheck.id, .kind = Kind::Check, .x = 360, .y = 572, .w = 80, .h = 16,
                    .text = "自动备份", .checked = true, .textColour = kRed},
    ui::ControlSpec{.id = MergeProgress.id, .kind = Kind::Progress, .x = 0, .y = 600, .w = 544, .h = 21},
};
// clang-format on

}  // namespace

// 550 by 650 is the outer size, frame and caption included. The startup test measures it and
// derives the centred position from it.
const ui::WindowSpec kMainWindowSpec{MainWindow, "KVT合区工具", 550, 650, kMainControls};

namespace {

constexpr COLORREF kMainZoneColour = 0x00D8D8;
constexpr COLORREF kSecondaryZoneColour = 0xFFFF00;

// The main zone is whichever zone stands in row 1, directly under the header row. Nothing else
// records it, so this must run whenever another zone comes to stand there.
void LabelMainZone() {
  ui::GridSetCell(TaskGrid, 1, 0, "主区");
  ui::GridSetBackground(TaskGrid, 1, 0, kMainZoneColour);
}

// The zone name is read only here, so that it is taken when the row is added.
template <class ReadName>
void AppendZoneRow(ReadName readName, const std::string& path) {
  // The count includes the header, so it is also the index of the row about to be made. With the
  // header alone n is 1: the grid grows to 2 rows and row 1 becomes the main zone. The next call
  // finds n = 2 and fills row 2 as a secondary zone.
  int n = ui::GridRowCount(TaskGrid);
  ui::GridSetRowCount(TaskGrid, n + 1);
  if (n == 1) {
    LabelMainZone();
  } else {
    ui::GridSetCell(TaskGrid, n, 0, "副区");
    ui::GridSetBackground(TaskGrid, n, 0, kSecondaryZoneColour);
  }
  ui::GridSetCell(TaskGrid, n, 1, readName());
  ui::GridSetCell(TaskGrid, n, 2, path);
}

// Paths are compared as whole texts, byte for byte.
bool IsListed(ui::Control grid, const std::string& path) {
  // Row 0 is the header and is passed over. A grid with no entries has a count of 1, so the loop
  // does not run and the path counts as not listed.
  int rows = ui::GridRowCount(grid);
  for (int k = 1; k < rows; ++k)
    if (ui::GridCell(grid, k, 2) == path) return true;
  return false;
}

// Both entries must lie directly under the given path. Dropping the Mir200 folder itself is
// therefore refused, unless it holds a Config.ini and another Mir200 of its own.
bool IsServerFolder(const std::string& p) { return sys::Exists(p + "\\Config.ini") && sys::Exists(p + "\\Mir200"); }

// A folder that a running server holds open cannot be renamed: each of the three is renamed
// to a test name and at once back, one after the other.
bool ServerFoldersAreFree(const std::string& path) {
  // Stops at the first folder that cannot be renamed, which includes one that is not there. The
  // rename back comes inside the same pass, so no folder is left waiting under its test name while
  // the next is tried.
  for (const char* sub : {"\\Mir200", "\\DBServer", "\\LoginSrv"}) {
    std::string folder = path + sub;
    std::string testName = folder + "验证是否在使用";
    if (!sys::MoveEntry(folder, testName)) return false;
    sys::MoveEntry(testName, folder);
  }
  return true;
}

std::string ConfigValue(const std::string& p, const char* section, const char* key) {
  return sys::ProfileRead(p + "\\Config.ini", section, key, kReadFailed);
}

}  // namespace

void AddServerAsZone() {
  int r = ui::GridCurrentRow(ServerGrid);
  if (r <= 0) return;
  std::string path = ui::GridCell(ServerGrid, r, 2);
  if (!ServerFoldersAreFree(path)) return ui::ShowError("请检查文件是否备占用");
  if (IsListed(TaskGrid, path)) return ui::ShowError("分区已经存在");
  AppendZoneRow([r] { return ui::GridCell(ServerGrid, r, 0); }, path);
}

// Only switches the button on. DeleteServerRow switches it off, so it stays off after a deletion
// until a row below the header becomes current again.
void ServerRowChanged() {
  if (ui::GridCurrentRow(ServerGrid) >= 1) ui::SetEnabled(DeleteServerButton, true);
}

void AddDroppedServer(const std::string& dropped) {
  if (!IsServerFolder(dropped)) return ui::ShowError("不是有效服务端路径");
  if (IsListed(ServerGrid, dropped)) return ui::ShowError("路径已经存在");
  int n = ui::GridRowCount(ServerGrid);
  ui::GridSetRowCount(ServerGrid, n + 1);
  ui::GridSetCell(ServerGrid, n, 0, ConfigValue(dropped, "GameConf", "GameName"));
  ui::GridSetCell(ServerGrid, n, 1, ConfigValue(dropped, "LoginGate", "GatePort"));
  ui::GridSetCell(ServerGrid, n, 2, dropped);
}

void DeleteServerRow() {
  // Switched off before the row goes, so that a row change coming with the deletion can switch it
  // on again for the row that is then current.
  ui::SetEnabled(DeleteServerButton, false);
  int r = ui::GridCurrentRow(ServerGrid);
  if (r >= 1) ui::GridDeleteRow(ServerGrid, r);
}

void AddDroppedZone(const std::string& dropped) {
  if (!IsServerFolder(dropped)) return ui::ShowError("不是有效服务端路径");
  if (IsListed(TaskGrid, dropped)) return ui::ShowError("路径已经存在");
  AppendZoneRow([&] { return ConfigValue(dropped, "GameConf", "GameName"); }, dropped);
}

void RemoveZoneRow() {
  int r = ui::GridCurrentRow(TaskGrid);
  if (r <= 0) return;
  ui::GridDeleteRow(TaskGrid, r);
  // Deleting row 1 moves the old row 2 up with its secondary label and colour, so it is labelled
  // anew. With three zones the count falls from 4 to 3 and the new first one becomes the main
  // zone; with a single zone it falls to 1 and there is nothing to label. Deleting a lower row
  // leaves the main zone as it is.
  if (r == 1 && ui::GridRowCount(TaskGrid) > 1) LabelMainZone();
}

void ClearTaskList() {
  ui::GridReset(TaskGrid);
  // One row, the header, must remain: AppendZoneRow recognises the first zone by a count of
  // exactly 1.
  ui::GridSetRowCount(TaskGrid, 1);
}

void BrowseForTool() {
  // A cancelled dialog yields no value, and the path already in the field is kept.
  if (auto chosen = ui::RunOpenFileDialog(ToolFileDialog)) ui::SetText(ToolPathEdit, *chosen);
}

}  // namespace kvt
