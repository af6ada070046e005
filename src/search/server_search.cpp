// The server search: SearchWindow's handlers and the search thread.
#include "app/globals.h"
#include "platform/controls.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {

void OpenSearchWindow() { ui::OpenDialog(SearchWindow); }

void SearchWindowCreated() { ui::SetText(SearchPathEdit, SearchDir); }

bool SearchWindowClosing() { return true; }

void BrowseSearchFolder() { ui::SetText(SearchPathEdit, ui::BrowseForFolder("请选择搜索目录")); }

void ToggleSearch() {}

}  // namespace kvt
