// TemplateEditorWindow: its controls and the template editor's handlers.
#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/file_names.h"
#include "platform/gbk_text.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "templates/templates.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

// clang-format off
const std::array kLineColumns{ui::ListColumn{"文本数据路径", 400, false}};
// clang-format on

// clang-format off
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
// clang-format on

}  // namespace

const ui::WindowSpec kTemplateEditorWindowSpec{TemplateEditorWindow, "合区文本模板编辑器", 449, 465, kEditorControls};

void OpenTemplateEditor() { ui::OpenDialog(TemplateEditorWindow); }

// The position in Templates of the template shown in the editor; it outlives the window,
// and the buttons that read it are enabled only while a template is shown.
int32_t SelectedTemplate = 0;

namespace {

std::string TemplateFile(const std::string& name) { return ConfigDir + name + kTemplateExtension; }

// The name as the ANSI file calls will read it; nothing for bytes that are no text of the
// code page (a lone lead byte would swallow the "." of the extension, or worse, a slash).
std::optional<std::wstring> AsFileSystemSees(std::string_view name) {
  if (name.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return wide;
}

// The name becomes one file-name component inside ConfigDir: no folder separator, no drive
// or stream colon, nothing else Windows refuses in a file name, and no device.
bool UsableAsFileName(std::string_view name) {
  std::optional<std::wstring> wide = AsFileSystemSees(name);
  if (!wide) return false;
  for (wchar_t c : *wide) {
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
  }
  return !sys::IsReservedDeviceName(std::wstring_view(*wide).substr(0, wide->find(L'.')));
}

// The file must be one the ANSI calls can make and the start-up listing can name again: its
// whole path within MAX_PATH characters, and its name within the MAX_PATH bytes of the
// listing's file name. A longer one would be accepted now and gone at the next start.
bool FitsAsTemplateFile(const std::string& name) {
  std::string file = name + kTemplateExtension;
  if (file.size() >= MAX_PATH) return false;
  std::optional<std::wstring> path = AsFileSystemSees(ConfigDir + file);
  return path && path->size() < MAX_PATH;
}

// Windows file names ignore letter case, so two names that differ only in it share a file.
bool SameFileName(std::string_view a, std::string_view b) {
  std::optional<std::wstring> wa = AsFileSystemSees(a), wb = AsFileSystemSees(b);
  if (!wa || !wb) return a == b;
  return CompareStringOrdinal(wa->c_str(), static_cast<int>(wa->size()), wb->c_str(), static_cast<int>(wb->size()),
                              TRUE) == CSTR_EQUAL;
}

bool NameTaken(const std::string& name) {
  int n = TemplateCount();
  for (int pos = 1; pos <= n; ++pos) {
    std::optional<MergeTemplate> t = TemplateAt(pos);
    if (t && SameFileName(t->name, name)) return true;
  }
  // A file already there (another template's under its short 8.3 name, or one left behind)
  // would be emptied by the new template.
  return sys::Exists(TemplateFile(name));
}

}  // namespace

void FillTemplateCombo() {
  int n = TemplateCount();
  for (int pos = 1; pos <= n; ++pos) {
    if (std::optional<MergeTemplate> t = TemplateAt(pos)) ui::ComboAdd(EditorTemplateCombo, t->name);
  }
}

void SelectTemplate() {
  SelectedTemplate = ui::ComboSelected(EditorTemplateCombo) + 1;
  ui::ListClear(TemplateLinesList);
  for (const std::string& line : TemplateLinesAt(SelectedTemplate).value_or(std::vector<std::string>{})) {
    ui::ListAppend(TemplateLinesList, line);
  }
  ui::SetEnabled(DeleteTemplateButton, true);
  ui::SetEnabled(AddLineButton, true);
}

void TemplateLineSelected() { ui::SetEnabled(DeleteLineButton, true); }

void AddTemplate() {
  std::string name = ui::Text(TemplateNameEdit);
  if (name.empty() || !UsableAsFileName(name) || !FitsAsTemplateFile(name)) {
    ui::ShowError("请输入模板名字");
    return;
  }
  if (NameTaken(name)) {
    ui::ShowError("模板名已经存在");
    return;
  }
  sys::WriteWholeFile(TemplateFile(name), "");
  ui::ComboAdd(EditorTemplateCombo, name);
  ui::ComboSelect(EditorTemplateCombo, ui::ComboCount(EditorTemplateCombo));
  ui::ComboAdd(TemplateCombo, name);
  AppendTemplate({name, {}});
  SelectTemplate();
  ui::ShowMessage("添加成功", ui::kStyleInfo, "成功");
}

void DeleteTemplate() {
  ui::SetEnabled(DeleteTemplateButton, false);
  ui::SetEnabled(AddLineButton, false);
  ui::SetEnabled(DeleteLineButton, false);
  RemoveTemplateAt(SelectedTemplate);
  sys::DeleteFileAt(TemplateFile(ui::Text(EditorTemplateCombo)));
  ui::ComboDelete(EditorTemplateCombo, SelectedTemplate - 1);
  ui::ComboDelete(TemplateCombo, SelectedTemplate - 1);
  ui::ListClear(TemplateLinesList);
  ui::ShowMessage("删除成功", ui::kStyleInfo, "成功");
}

void AddTemplateLine() {
  std::optional<std::string> path = ui::RunOpenFileDialog(TextFileDialog);
  if (!path || path->empty()) return;
  int pos = gbk::FindIgnoreCase(*path, "\\Mir200\\");
  if (pos == -1) {
    ui::ShowError("合区目录必须包含【Mir200】文件夹");
    return;
  }
  std::string line = gbk::Right(*path, static_cast<int>(path->size()) - pos + 1);
  int rows = ui::ListRowCount(TemplateLinesList);
  for (int row = 0; row < rows; ++row) {
    if (ui::ListCell(TemplateLinesList, row, 0) == line) {
      ui::ShowError("合区文本已存在");
      return;
    }
  }
  std::optional<MergeTemplate> shown = TemplateAt(SelectedTemplate);
  if (!shown) return;
  // The file follows the template's own lines, not the rows: after one of two equal lines
  // was deleted the list still shows the other, which the template no longer holds.
  shown->lines.push_back(line);
  sys::WriteWholeFile(TemplateFile(shown->name), TemplateFileAfterAdding(shown->lines));
  ui::ListAppend(TemplateLinesList, line);
  AppendTemplateLine(SelectedTemplate, line);
}

void DeleteTemplateLine() {
  ui::SetEnabled(DeleteLineButton, false);
  int row = ui::ListSelected(TemplateLinesList);
  std::string text = ui::ListCell(TemplateLinesList, row, 0);
  ui::ListDelete(TemplateLinesList, row);
  RemoveTemplateLines(SelectedTemplate, text);
  std::optional<MergeTemplate> shown = TemplateAt(SelectedTemplate);
  if (!shown) return;
  sys::WriteWholeFile(TemplateFile(shown->name), TemplateFileAfterRemoving(shown->lines));
}

}  // namespace kvt
