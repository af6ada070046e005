#include "platform/prompts.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "platform/runtime_internal.h"

namespace ui {
namespace {

PromptResponder* g_responder = nullptr;

// "description|pattern|..." as the dialog wants it: NUL between the parts, two at the end.
std::vector<char> DialogFilter(const std::string& filter) {
  std::vector<char> out(filter.begin(), filter.end());
  for (char& ch : out)
    if (ch == '|') ch = '\0';
  out.push_back('\0');
  out.push_back('\0');
  return out;
}

}  // namespace

void SetPromptResponder(PromptResponder* responder) { g_responder = responder; }

int ShowMessage(std::string_view text, unsigned style, std::string_view caption) {
  std::string t(text), c(caption);
  if (g_responder) return g_responder->MessageBox(t, style, c);
  return MessageBoxA(PromptOwner(), t.c_str(), c.c_str(), style);
}

void ShowError(std::string_view text) { ShowMessage(text, kStyleError, "错误"); }

std::optional<std::string> RunOpenFileDialog(Control dialog) {
  const ControlSpec* spec = ControlSpecOf(dialog);
  std::string title = spec ? spec->text : "";
  std::string filter = spec ? spec->filter : "";
  if (g_responder) return g_responder->OpenFile(title, filter);
  std::vector<char> filterBytes = DialogFilter(filter);
  char path[MAX_PATH] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = PromptOwner();
  ofn.lpstrFilter = filterBytes.data();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrTitle = title.c_str();
  // No OFN_NOCHANGEDIR: the dialog leaves the current folder where the operator went.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!GetOpenFileNameA(&ofn)) return std::nullopt;
  return std::string(path);
}

std::string BrowseForFolder(std::string_view title) {
  std::string t(title);
  if (g_responder) return g_responder->BrowseFolder(t);
  BROWSEINFOA bi{};
  bi.hwndOwner = PromptOwner();
  bi.lpszTitle = t.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&bi);
  if (!item) return {};
  char path[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListA(item, path);
  CoTaskMemFree(item);
  return ok ? std::string(path) : std::string();
}

}  // namespace ui
