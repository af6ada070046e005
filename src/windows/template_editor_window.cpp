// TemplateEditorWindow: its controls and the template editor's handlers.
#include <array>

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "templates/templates.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

const std::array kLineColumns{ui::ListColumn{"文本数据路径", 400, false}};

const std::array kEditorControls{
    ui::ControlSpec{.id = TemplateManageGroup.id, .kind = Kind::GroupBox, .x = 2, .y = 5, .w = 438, .h = 51,
                    .text = "模板管理"},
    ui::ControlSpec{.id = EditorTemplateCombo.id, .kind = Kind::ListCombo, .parent = TemplateManageGroup.id,
                    .x = 8, .y = 19, .w = 110, .h = 20, .dropHeight = 160},
    ui::ControlSpec{.id = DeleteTemplateButton.id, .kind = Kind::Button, .parent = TemplateManageGroup.id,
                    .x = 126, .y = 19, .w = 80, .h = 20, .text = "删除选中", .disabled = true},
    ui::ControlSpec{.id = TemplateNameEdit.id, .kind = Kind::Edit, .parent = TemplateManageGroup.id, .x = 238,
                    .y = 19, .w = 104, .h = 20},
    ui::ControlSpec{.id = AddTemplateButton.id, .kind = Kind::Button, .parent = TemplateManageGroup.id, .x = 352,
                    .y = 19, .w = 80, .h = 20, .text = "添加模板"},
    ui::ControlSpec{.id = TemplateLinesGroup.id, .kind = Kind::GroupBox, .x = 2, .y = 64, .w = 438, .h = 336,
                    .text = "请选择文本模板"},
    ui::ControlSpec{.id = TemplateLinesList.id, .kind = Kind::ListView, .parent = TemplateLinesGroup.id, .x = 4,
                    .y = 15, .w = 428, .h = 313, .listColumns = kLineColumns},
    ui::ControlSpec{.id = DeleteLineButton.id, .kind = Kind::Button, .x = 64, .y = 408, .w = 80, .h = 20,
                    .text = "删除选中", .disabled = true},
    ui::ControlSpec{.id = AddLineButton.id, .kind = Kind::Button, .x = 288, .y = 408, .w = 80, .h = 20,
                    .text = "添加文本", .disabled = true},
    ui::ControlSpec{.id = TextFileDialog.id, .kind = Kind::FileDialog, .text = "选择合区文本",
                    .filter = "文本文件（*.txt）|*.txt"},
};

}  // namespace

const ui::WindowSpec kTemplateEditorWindowSpec{TemplateEditorWindow, "合区文本模板编辑器", 449, 465,
                                               kEditorControls};

void OpenTemplateEditor() { ui::OpenDialog(TemplateEditorWindow); }

void FillTemplateCombo() {}
void SelectTemplate() {}
void DeleteTemplate() {}
void AddTemplate() {}
void TemplateLineSelected() {}
void DeleteTemplateLine() {}
void AddTemplateLine() {}

}  // namespace kvt
