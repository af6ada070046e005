// Helpers of the Windows tests: waiting with messages handled, answering the prompts,
// throw-away folders and starting the real program.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace testing_support {

// Handles the calling thread's messages for about `ms` milliseconds.
void PumpFor(DWORD ms);
// Handles messages until pred() holds or the time is up; returns pred().
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 5000);

// Records every prompt and answers it: OK for message boxes, the queued answers for the
// file dialog and the folder browser (cancel when none is queued).
struct PromptRecorder : ui::PromptResponder {
  struct Message {
    std::string text;
    unsigned style;
    std::string caption;
  };
  std::vector<Message> messages;    // read it directly only while no worker can show one
  std::mutex lock;                  // held while a message is recorded
  std::vector<Message> Messages();  // a copy, safe while a worker runs
  std::vector<std::string> fileDialogTitles, fileDialogFilters, folderTitles;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<std::string> folderAnswers;

  PromptRecorder() { ui::SetPromptResponder(this); }
  ~PromptRecorder() override { ui::SetPromptResponder(nullptr); }

  int MessageBox(const std::string& text, unsigned style, const std::string& caption) override;
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) override;
  std::string BrowseFolder(const std::string& title) override;
};

// A new empty folder under the temporary folder, deleted with everything in it at the end.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& path);  // an exact path, made empty
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // no trailing backslash
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void DeleteTree(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::string& path);

// The folder of the test program, where the build puts the program and the fixtures too.
std::string TestBinFolder();

// The data folder of the windows built in this process (beside the test program), emptied
// and made again; with its trailing backslash.
std::string FreshConfigDir();
// Builds MainWindow in this process as the program does, with the real bindings.
bool StartMainWindow();
// Closes every window from code and releases the shared records.
void StopMainWindow();

// The program file copied into a folder of its own and started there.
struct RunningProgram {
  PROCESS_INFORMATION process{};
  HWND mainWindow = nullptr;
  ~RunningProgram();
  // Waits for the process to end; its exit code, or nothing after the timeout.
  std::optional<DWORD> WaitForExit(DWORD timeoutMs = 10000);
};

// Copies kvt.exe to `programPath` and starts it; waits for its main window.
bool StartProgramAt(const std::string& programPath, RunningProgram& out);

// The top-level window of the process whose caption is `caption`, waited for.
HWND WaitForProcessWindow(DWORD pid, const std::string& caption, DWORD timeoutMs);

std::string WindowTextOf(HWND h);

// Mouse input on a grid, as the operator gives it: the point of a cell (rows 21 pixels
// apart with their grid line, columns as the widths say), or any point.
POINT GridCellPoint(HWND grid, int row, int col);
void ClickAt(HWND window, POINT at);
void DoubleClickAt(HWND window, POINT at);
// Files dropped from the shell on a window: WM_DROPFILES with these paths.
void DropFiles(HWND window, const std::vector<std::string>& paths);

}  // namespace testing_support
