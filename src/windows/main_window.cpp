// MainWindow: its controls, and the handlers of the server list and the task list.
#include <array>

#include "platform/controls.h"
#include "platform/prompts.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

const grid::Layout kServerGridLayout{{{"服务器名", 255, grid::Align::Left},
                                      {"登录端口", 60, grid::Align::Center},
                                      {"游戏路径", 195, grid::Align::Left}},
                                     20};
const grid::Layout kTaskGridLayout{{{"状态", 60, grid::Align::Center},
                                    {"服务器名", 200, grid::Align::Left},
                                    {"游戏路径", 250, grid::Align::Left}},
                                   20};

constexpr COLORREF kRed = RGB(255, 0, 0);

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

}  // namespace

const ui::WindowSpec kMainWindowSpec{MainWindow, "KVT合区工具", 550, 650, kMainControls};

void AddServerAsZone() {}
void ServerRowChanged() {}
void AddDroppedServer(const std::string&) {}
void DeleteServerRow() {}
void AddDroppedZone(const std::string&) {}
void RemoveZoneRow() {}
void ClearTaskList() {}
void BrowseForTool() {}

}  // namespace kvt
