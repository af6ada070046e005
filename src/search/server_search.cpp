// The server search: SearchWindow's handlers and the search thread.
#include "search/server_search.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/config_paths.h"
#include "app/globals.h"
#include "app/startup.h"
#include "platform/controls.h"
#include "platform/folder_listing.h"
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

// The entry the walk is at. The walk only keeps it here and never waits for the window:
// SearchStatusLabel shows it every few tens of milliseconds, and once more when the walk
// ends, so that it then holds the last entry visited.
class LatestEntry {
 public:
  // Search thread.
  void Set(const std::string& entry) {
    std::lock_guard<std::mutex> lock(lock_);
    text_ = entry;
    ++version_;
  }
  // Window thread: into the label, when it changed since it was last shown.
  void Show() {
    std::string text;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (shown_ == version_) return;
      shown_ = version_;
      text = text_;
    }
    ui::SetText(SearchStatusLabel, text);
  }
  // A new search shows nothing of an earlier one.
  void MarkShown() {
    std::lock_guard<std::mutex> lock(lock_);
    shown_ = version_;
  }

 private:
  std::mutex lock_;
  std::string text_;
  uint64_t version_ = 0;
  uint64_t shown_ = 0;
};

// Never destroyed, like the thread that writes it.
LatestEntry& LatestVisited() {
  static auto* latest = new LatestEntry;
  return *latest;
}

constexpr UINT kStatusIntervalMs = 30;

void ShowLatestEntry() { LatestVisited().Show(); }

// One folder of the walk, listed as the walk goes: each folder being walked keeps its own
// listing open, so a stop is seen between any two entries, however large the folder.
struct OpenFolder {
  explicit OpenFolder(std::string path) : dir(std::move(path)), listing(dir + "*.*") {}

  std::string dir;  // ends with a backslash
  sys::FolderListing listing;
  std::string below;                      // the sub-folder being searched, tested as a server once that is done
  bool listsConfig = false;               // an entry named Config.ini came in the listing
  std::optional<sys::FolderIdentity> id;  // found out only once a folder link turns up below it
};

// The file systems compare names without regard to letter case; an exact test follows.
bool NamesConfigFile(const std::string& name) {
  constexpr std::string_view kConfig = "config.ini";
  if (name.size() != kConfig.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kConfig[i]) return false;
  }
  return true;
}

// Whether the folder whose listing just ended may hold a Config.ini: a folder that could
// not be listed whole may hold one all the same.
bool MayHoldConfig(const OpenFolder& folder) { return folder.listsConfig || !folder.listing.Complete(); }

// A folder link (junction, symbolic link, mounted folder) that leads back to a folder the
// walk is inside would make it go round until the paths grow too long, and with two such
// links in one folder that is for ever. Such a link brings nothing new and is left out;
// links to anywhere else are followed.
bool LeadsBackIntoWalk(const std::string& link, std::deque<OpenFolder>& walk) {
  std::optional<sys::FolderIdentity> target = sys::IdentifyFolder(link);
  if (!target) return false;
  for (OpenFolder& open : walk) {
    if (!open.id) open.id = sys::IdentifyFolder(open.dir);
    if (open.id == target) return true;
  }
  return false;
}

void AppendIfServer(const std::string& folder, bool mayHoldConfig) {
  std::string config = folder + "\\Config.ini";
  if (!mayHoldConfig || !sys::Exists(config) || !sys::Exists(folder + "\\Mir200\\M2Server.exe")) return;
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
  LatestVisited().MarkShown();
  ui::RepeatOnWindowThread(SearchWindow, kStatusIntervalMs, ShowLatestEntry);
  SearchThread().Start(SearchJob);
}

void StopByButton() {
  g_closeAskedWhileStopping = false;
  StopSearch();
  ui::StopRepeating(SearchWindow);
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
  ui::RunOnWindowThread(SearchWindow, ShowLatestEntry);
  if (StopRequested()) return;
  ui::GridSave(ServerGrid, ServerListCachePath());
  ui::CloseFromCode(SearchWindow);
}

void SearchFolder(const std::string& dir) {
  // The folders being walked are kept on a stack of their own rather than on the thread's:
  // a tree of any depth cannot run the search thread out of stack.
  std::deque<OpenFolder> walk;
  walk.emplace_back(dir);
  sys::FolderEntry entry;
  while (!walk.empty()) {
    if (StopRequested()) return;
    OpenFolder& here = walk.back();
    if (!here.listing.Next(entry)) {
      bool mayHoldConfig = MayHoldConfig(here);
      walk.pop_back();
      if (walk.empty() || StopRequested()) return;
      // Everything below the folder has been searched; now the folder itself.
      AppendIfServer(walk.back().below, mayHoldConfig);
      continue;
    }
    if (NamesConfigFile(entry.name)) here.listsConfig = true;
    if (!entry.IsFolder()) continue;
    std::string full = here.dir + entry.name;
    LatestVisited().Set(full);
    if (entry.name.empty() || entry.name.front() == '.') continue;  // ".", ".." and hidden-by-name folders
    if (entry.IsLink() && LeadsBackIntoWalk(full, walk)) continue;  // already being searched
    here.below = full;
    walk.emplace_back(full + "\\");
  }
}

}  // namespace kvt
