// ResultWindow: its controls and the handlers that show and save the merge result.
#include <array>

#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

const std::array kChangeColumns{
    ui::ListColumn{"主区", 140, false}, ui::ListColumn{"副区", 140, false}, ui::ListColumn{"Hum", 40, true},
    ui::ListColumn{"Mir", 40, true},    ui::ListColumn{"Hero", 40, true},   ui::ListColumn{"Id", 40, true},
};

const std::array kResultControls{
    ui::ControlSpec{.id = DbChangesGroup.id, .kind = Kind::GroupBox, .x = 0, .y = 0, .w = 472, .h = 152,
                    .text = "数据库变化"},
    ui::ControlSpec{.id = DbChangesList.id, .kind = Kind::ListView, .parent = DbChangesGroup.id, .x = 1, .y = 14,
                    .w = 464, .h = 135, .listColumns = kChangeColumns, .fullRowSelect = true},
    ui::ControlSpec{.id = DupIdsGroup.id, .kind = Kind::GroupBox, .x = 0, .y = 152, .w = 150, .h = 230,
                    .text = "重名ID"},
    ui::ControlSpec{.id = DupCharsGroup.id, .kind = Kind::GroupBox, .x = 158, .y = 152, .w = 150, .h = 230,
                    .text = "重名人物"},
    ui::ControlSpec{.id = DupGuildsGroup.id, .kind = Kind::GroupBox, .x = 320, .y = 152, .w = 150, .h = 230,
                    .text = "重名行会"},
    ui::ControlSpec{.id = DupIdsEdit.id, .kind = Kind::Edit, .parent = DupIdsGroup.id, .x = 6, .y = 15, .w = 136,
                    .h = 208, .multiline = true},
    ui::ControlSpec{.id = DupCharsEdit.id, .kind = Kind::Edit, .parent = DupCharsGroup.id, .x = 6, .y = 15,
                    .w = 136, .h = 208, .multiline = true},
    ui::ControlSpec{.id = DupGuildsEdit.id, .kind = Kind::Edit, .parent = DupGuildsGroup.id, .x = 6, .y = 15,
                    .w = 136, .h = 208, .multiline = true},
    ui::ControlSpec{.id = SaveResultButton.id, .kind = Kind::Button, .x = 132, .y = 392, .w = 208, .h = 25,
                    .text = "保存合区结果"},
};

}  // namespace

const ui::WindowSpec kResultWindowSpec{ResultWindow, "合区结果", 478, 455, kResultControls};

void ShowMergeResult() {}
void SaveMergeReport() {}

}  // namespace kvt
