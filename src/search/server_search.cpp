// The server search: SearchWindow's handlers and the search thread.
#include "search/server_search.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/config_paths.h"
#include "app/globals.h"
#include "app/startup.h"
#include "platform/controls.h"
#include "platform/gbk_text.h"
#include "platform/handles.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

constexpr char kStopCaption[] = "停止";
constexpr char kSearchCaption[] = "搜索";

// Written by the window thread, read by the search thread between folder entries.
std::atomic<bool> g_stopRequested{false};

// Window thread only. While StopSearch waits, the window's messages are handled, so a click
// or a close can arrive in the middle of a stop; the stop under way finishes the state
// change, and a close asked meanwhile is carried out once the stop is done.
bool g_stopWaiting = false;
bool g_closeAskedWhileStopping = false;

// Never destroyed: the program may end while the search thread is still on its way out.
ui::WorkerThread& SearchThread() {
  static auto* thread = new ui::WorkerThread;
  return *thread;
}

bool StopRequested() { return g_stopRequested || ui::ProgramEnding(); }

std::string ServerListCachePath() { return ConfigDir + kServerListCacheFile; }

bool EndsWithBackslash(const std::string& text) {
  // By characters: a GBK trail byte equal to '\' ends no folder name.
  return !text.empty() && gbk::FindLast(text, "\\") == static_cast<int>(text.size());
}

// A folder as the file system knows it, whatever path leads there.
struct FolderId {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> FolderIdOf(const std::string& path) {
  ui::UniqueHandle folder(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder || !GetFileInformationByHandle(folder.get(), &info)) return std::nullopt;
  return FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// One folder of the walk with its own listing.
struct OpenFolder {
  std::string dir;                  // ends with a backslash
  std::vector<std::string> names;   // its folder entries, in listing order
  size_t next = 0;                  // the entry to take next
  std::optional<FolderId> id;       // found out only once a folder link turns up below it
};

OpenFolder OpenForWalk(std::string dir) {
  OpenFolder folder;
  folder.names = sys::ListFolder(dir + "*.*", true);
  folder.dir = std::move(dir);
  return folder;
}

// A folder link (junction, symbolic link, mounted folder) that leads back to a folder the
// walk is inside would make it go round until the paths grow too long, and with two such
// links in one folder that is for ever. Such a link brings nothing new and is left out;
// links to anywhere else are followed.
bool LeadsBackIntoWalk(const std::string& folder, std::vector<OpenFolder>& walk) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  std::optional<FolderId> target = FolderIdOf(folder);
  if (!target) return false;
  for (OpenFolder& open : walk) {
    if (!open.id) open.id = FolderIdOf(open.dir);
    if (open.id == target) return true;
  }
  return false;
}

void AppendIfServer(const std::string& folder) {
  std::string config = folder + "\\Config.ini";
  if (!sys::Exists(config) || !sys::Exists(folder + "\\Mir200\\M2Server.exe")) return;
  std::string zone = sys::ProfileRead(config, "GameConf", "GameName", kReadFailed);
  std::string port = sys::ProfileRead(config, "LoginGate", "GatePort", kReadFailed);
  // Taking the row and filling it is one step on the window's thread: a row appended there
  // meanwhile (a dropped folder) can neither take the same row nor find it half-written.
  ui::RunOnWindowThread(MainWindow, [&] {
    int row = ui::GridRowCount(ServerGrid);
    ui::GridSetRowCount(ServerGrid, row + 1);
    ui::GridSetCell(ServerGrid, row, 0, zone);
    ui::GridSetCell(ServerGrid, row, 1, port);
    ui::GridSetCell(ServerGrid, row, 2, folder);
  });
}

void StartSearch() {
  std::string typed = ui::Text(SearchPathEdit);
  if (typed != SearchDir) {
    SearchDir = typed;
    sys::ProfileWrite(SettingsPath(), kSettingsSection, "目录", SearchDir);
  }
  ui::SetText(SearchButton, kStopCaption);
  ui::SetEnabled(BrowseFolderButton, false);
  ui::SetEnabled(SearchPathEdit, false);
  ui::GridSetRowCount(ServerGrid, 1);
  g_stopRequested = false;
  SearchThread().Start(SearchJob);
}

void StopByButton() {
  g_closeAskedWhileStopping = false;
  StopSearch();
  // The walk may have completed just before the stop: it then saved the list and closed
  // the window itself.
  if (!ui::IsOpen(SearchWindow)) return;
  ui::SetEnabled(SearchPathEdit, true);
  ui::SetEnabled(BrowseFolderButton, true);
  ui::SetText(SearchButton, kSearchCaption);
  ui::GridSave(ServerGrid, ServerListCachePath());
  if (g_closeAskedWhileStopping) ui::CloseFromCode(SearchWindow);
}

}  // namespace

void OpenSearchWindow() { ui::OpenDialog(SearchWindow); }

void SearchWindowCreated() { ui::SetText(SearchPathEdit, SearchDir); }

bool SearchWindowClosing() {
  if (g_stopWaiting) {
    g_closeAskedWhileStopping = true;
    return false;
  }
  StopSearch();
  // Closed meanwhile by the search's own end: the window must not be closed a second time.
  return ui::IsOpen(SearchWindow);
}

void BrowseSearchFolder() { ui::SetText(SearchPathEdit, ui::BrowseForFolder("请选择搜索目录")); }

void ToggleSearch() {
  if (g_stopWaiting) return;
  if (ui::Text(SearchButton) == kStopCaption)
    StopByButton();
  else
    StartSearch();
}

void StopSearch() {
  if (!SearchThread().IsRunning()) return;
  g_stopRequested = true;
  g_stopWaiting = true;
  SearchThread().WaitWhileProcessingMessages();
  g_stopWaiting = false;
}

void SearchJob() {
  std::string typed = ui::Text(SearchPathEdit);
  if (typed.empty()) {
    for (const std::string& drive : sys::FixedDisks()) {
      if (StopRequested()) break;
      SearchFolder(drive + "\\");
    }
  } else {
    if (!EndsWithBackslash(typed)) ui::SetText(SearchPathEdit, typed + "\\");
    SearchFolder(ui::Text(SearchPathEdit));
  }
  if (StopRequested()) return;
  ui::GridSave(ServerGrid, ServerListCachePath());
  ui::CloseFromCode(SearchWindow);
}

void SearchFolder(const std::string& dir) {
  // The folders being walked are kept on a stack of their own rather than on the thread's:
  // a tree of any depth cannot run the search thread out of stack.
  std::vector<OpenFolder> walk;
  walk.push_back(OpenForWalk(dir));
  while (!walk.empty()) {
    OpenFolder& here = walk.back();
    if (here.next == here.names.size()) {
      walk.pop_back();
      if (walk.empty() || StopRequested()) return;
      // Everything below the folder has been searched; now the folder itself.
      const OpenFolder& parent = walk.back();
      AppendIfServer(parent.dir + parent.names[parent.next - 1]);
      continue;
    }
    if (StopRequested()) return;
    std::string name = here.names[here.next++];
    std::string full = here.dir + name;
    ui::SetText(SearchStatusLabel, full);
    if (name.front() == '.') continue;  // ".", ".." and hidden-by-name folders
    if (LeadsBackIntoWalk(full, walk)) continue;  // already being searched
    walk.push_back(OpenForWalk(full + "\\"));
  }
}

}  // namespace kvt
