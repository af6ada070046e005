// SearchWindow: its controls. The search itself and its handlers are in search/.
#include <array>

#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

// clang-format off
const std::array kSearchControls{
    ui::ControlSpec{.id = SearchPathLabel.id, .kind = Kind::Label, .x = 8, .y = 8, .w = 56, .h = 24,
                    .text = "指定路径"},
    ui::ControlSpec{.id = SearchPathEdit.id, .kind = Kind::Edit, .x = 58, .y = 11, .w = 310, .h = 20},
    ui::ControlSpec{.id = BrowseFolderButton.id, .kind = Kind::PictureButton, .x = 341, .y = 13, .w = 24, .h = 17,
                    .above = SearchPathEdit.id, .pictureResource = kFolderPictureResource},
    ui::ControlSpec{.id = SearchStatusLabel.id, .kind = Kind::Label, .x = 2, .y = 33, .w = 368, .h = 24},
    ui::ControlSpec{.id = SearchButton.id, .kind = Kind::Button, .x = 147, .y = 60, .w = 80, .h = 24,
                    .text = "搜索"},
};
// clang-format on

}  // namespace

const ui::WindowSpec kSearchWindowSpec{SearchWindow, "一键搜索大区", 380, 118, kSearchControls};

}  // namespace kvt
