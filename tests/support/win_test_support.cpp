/*
 * Gives the Windows tests their common ground: message pumping, recorded prompts, temporary
 * folders, byte-level file access, starting and stopping the main window or a separate program,
 * and simulated mouse and drop input. The waiting helpers run the message loop on the calling
 * thread, so a window owned by that thread goes on working while a test waits for it. Input
 * helpers end with a short pump, so their effects can be checked on return. StartMainWindow and
 * StopMainWindow form a pair around the globals, and DeleteTree underlies both the temporary
 * folders and the fresh config folder.
 */
#include "support/win_test_support.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/startup.h"
#include "platform/grid_control.h"
#include "platform/runtime.h"
#include "windows/ids.h"

namespace testing_support {

void PumpFor(DWORD ms) {
  DWORD start = GetTickCount();
  // The unsigned difference stays right even when the tick count wraps to zero during the wait.
  while (GetTickCount() - start < ms) {
    ui::ProcessPendingEvents();
    // Sleeps at most 10 ms and wakes early for new input, so the loop neither spins nor delays
    // messages.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  ui::ProcessPendingEvents();
}

// The condition is tested before any message is handled, so one that already holds returns true
// without pumping. At the timeout it is tested a last time, which catches a change made by the
// final round of events.
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!pred()) {
    if (GetTickCount() - start >= timeoutMs) return pred();
    ui::ProcessPendingEvents();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

int PromptRecorder::MessageBox(const std::string& text, unsigned style, const std::string& caption) {
  // The same lock guards Messages(), which returns a copy, so a caller can inspect the list while
  // another thread adds to it.
  std::lock_guard<std::mutex> hold(lock);
  messages.push_back({text, style, caption});
  return IDOK;
}

std::vector<PromptRecorder::Message> PromptRecorder::Messages() {
  std::lock_guard<std::mutex> hold(lock);
  return messages;
}

std::optional<std::string> PromptRecorder::OpenFile(const std::string& title, const std::string& filter) {
  fileDialogTitles.push_back(title);
  fileDialogFilters.push_back(filter);
  // Answers are used up in order; once none are left, the dialog behaves as if cancelled.
  if (fileAnswers.empty()) return std::nullopt;
  auto answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

std::string PromptRecorder::BrowseFolder(const std::string& title) {
  folderTitles.push_back(title);
  if (folderAnswers.empty()) return {};
  std::string answer = folderAnswers.front();
  folderAnswers.pop_front();
  return answer;
}

void DeleteTree(const std::string& path) {
  // A drive root ("R:\\") is emptied but stays.
  bool root = path.size() >= 2 && path.back() == '\\' && path[path.size() - 2] == ':';
  // For "R:\" the base becomes "R:", so that the joined paths below hold one backslash, as in
  // "R:\*".
  std::string base = root ? path.substr(0, path.size() - 1) : path;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((base + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = base + "\\" + name;
      // A read-only file or folder would otherwise refuse to be deleted.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteTree(full);
      else
        DeleteFileA(full.c_str());
    } while (FindNextFileA(find, &found));
    // An open search handle keeps the folder in use, so it must be closed before the folder is
    // removed.
    FindClose(find);
  }
  if (!root) RemoveDirectoryA(path.c_str());
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // Process id and counter keep parallel runs and several folders within one run apart.
  path_ = std::string(base) + "kvt-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) +
          "-" + std::to_string(GetTickCount());
  DeleteTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempDir::TempDir(const std::string& path) : path_(path) {
  DeleteTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempDir::~TempDir() { DeleteTree(path_); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// A file that cannot be opened gives nullopt, while an existing empty file gives an empty string.
std::optional<std::string> ReadBytes(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

std::string TestBinFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full = path;
  return full.substr(0, full.find_last_of('\\'));
}

std::string FreshConfigDir() {
  std::string config = TestBinFolder() + "\\Config";
  DeleteTree(config);
  CreateDirectoryA(config.c_str(), nullptr);
  // The trailing backslash lets callers append a file name directly.
  return config + "\\";
}

bool StartMainWindow() {
  kvt::InitGlobals();
  kvt::RegisterWindows();
  if (!ui::LoadStartWindow(kvt::MainWindow)) return false;
  PumpFor(30);
  return true;
}

void StopMainWindow() {
  // The main window is closed last, and the globals are freed only after the wait for it to go.
  for (ui::WindowId id : {kvt::ResultWindow, kvt::TemplateEditorWindow, kvt::SearchWindow, kvt::MainWindow})
    ui::CloseFromCode(id);
  PumpUntil([] { return !ui::IsOpen(kvt::MainWindow); });
  kvt::FreeGlobals();
}

RunningProgram::~RunningProgram() {
  if (process.hProcess) {
    // Exit code 99 marks a program that was still running and had to be ended here.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
    // Termination completes asynchronously, so this gives the process time to be gone before its
    // handles are closed.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

std::optional<DWORD> RunningProgram::WaitForExit(DWORD timeoutMs) {
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

bool StartProgramAt(const std::string& programPath, RunningProgram& out) {
  if (!CopyFileA((TestBinFolder() + "\\kvt.exe").c_str(), programPath.c_str(), FALSE)) {
    ADD_FAILURE() << "cannot copy the program to " << programPath << ": error " << GetLastError();
    return false;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  std::string cmd = "\"" + programPath + "\"";
  // Started from elsewhere, so that the program itself must make its folder the current one.
  if (!CreateProcessA(programPath.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, TestBinFolder().c_str(),
                      &si, &out.process)) {
    ADD_FAILURE() << "cannot start " << programPath << ": error " << GetLastError();
    return false;
  }
  // On failure here the process is already running; its handles stay in the caller's object, whose
  // destructor ends it.
  out.mainWindow = WaitForProcessWindow(out.process.dwProcessId, "KVT合区工具", 15000);
  return out.mainWindow != nullptr;
}

namespace {
struct WindowSearch {
  DWORD pid;
  std::string caption;
  HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  // Process and visibility are tested first, so the text message goes only to windows of the
  // wanted process.
  if (pid == s->pid && IsWindowVisible(h) && WindowTextOf(h) == s->caption) {
    s->found = h;
    // FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND WaitForProcessWindow(DWORD pid, const std::string& caption, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  do {
    WindowSearch s{pid, caption};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(50);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

std::string WindowTextOf(HWND h) {
  char buf[4096] = {};
  // WM_GETTEXT rather than GetWindowText: it reads controls of other processes too.
  LRESULT n = SendMessageA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return std::string(buf, static_cast<size_t>(n));
}

POINT GridCellPoint(HWND grid, int row, int col) {
  const grid::Model* m = gridctl::ModelOf(grid);
  int x = 0;
  for (int c = 0; m && c < col; ++c) x += m->design.columns[c].width + grid::kGridLine;
  int shown = row == 0 ? 0 : row - (m ? m->topRow : 1) + 1;
  return POINT{x + 10, shown * 21 + 10};
}

namespace {
void Mouse(HWND window, UINT msg, POINT at) {
  PostMessageA(window, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(at.x, at.y));
  PumpFor(20);
}
}  // namespace

void ClickAt(HWND window, POINT at) {
  Mouse(window, WM_LBUTTONDOWN, at);
  Mouse(window, WM_LBUTTONUP, at);
}

// Follows the order Windows uses: down, up, double-click, up. The double-click message takes the
// place of the second down.
void DoubleClickAt(HWND window, POINT at) {
  ClickAt(window, at);
  Mouse(window, WM_LBUTTONDBLCLK, at);
  Mouse(window, WM_LBUTTONUP, at);
}

void DropFiles(HWND window, const std::vector<std::string>& paths) {
  // The list ends with an empty name; the shell never drops nothing, so a list without a
  // name still gets the two NULs that readers of an HDROP look for.
  size_t size = sizeof(DROPFILES) + 2;
  for (const auto& p : paths) size += p.size() + 1;
  // GHND zeroes the block, so the bytes left after the copied names already form the end of the
  // list.
  HGLOBAL mem = GlobalAlloc(GHND, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  char* out = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const auto& p : paths) {
    std::memcpy(out, p.c_str(), p.size() + 1);
    out += p.size() + 1;
  }
  GlobalUnlock(mem);
  // The block is not freed here; by the drop protocol the receiver releases it with DragFinish.
  SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
  PumpFor(20);
}

}  // namespace testing_support
