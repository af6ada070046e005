// Driving the outside merge tool through its window: finding and awaiting top-level
// windows by caption text, finding child controls, waiting for the end of a merge pass,
// and a delay that keeps the calling thread's messages processed. Nothing here keeps
// state between calls; everything runs on the merge thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvt {

struct WindowEntry {
  HWND handle = nullptr;
  std::string title;  // GBK; empty when the window has none
};
using WindowList = std::vector<WindowEntry>;

enum RoundWaitResult {
  RoundDone,      // the button is enabled again and the record file is there
  RoundTimedOut,  // 600,000 ms passed first
  ToolGone,       // the tool's window no longer exists; the failure has been shown
  RoundStopped,   // the program is ending: the job must stop where it is
};

// The millisecond tick counter the waits measure with: GetTickCount, unless a test has
// put a counter of its own in its place to run out the long limits at once.
using TickSource = uint32_t (*)();
extern TickSource WaitTicks;
uint32_t SystemTicks();

// The first top-level window whose title contains the text, tried every 200 ms until
// timeoutMs have passed; 0 then. A timeout of 0 or less gives 0 without a try, and so does
// the end of the program.
HWND WaitForTopWindow(const std::string& caption, int32_t timeoutMs);

// A text that reads as the decimal number of an existing window gives that window at
// once, whatever it is; otherwise the first top-level window, in the order EnumWindows
// reports them and hidden ones too, whose title contains the text; 0 when none.
HWND FindTopWindow(const std::string& text);

// Appends every top-level window with its title to the list; the list's size afterwards.
int ListTopWindows(WindowList& list);

// The EnumWindows callback of ListTopWindows; `list` is the WindowList's address.
BOOL CALLBACK CollectTopWindow(HWND window, LPARAM list);

// The window's title as GBK bytes; empty when it has none or the window is gone.
std::string GetWindowTitle(HWND window);

// Waits about intervalMs on a waitable timer, handling the thread's messages as they
// arrive. Always true. Callers test ui::ProgramEnding() after it.
bool DelayWithMessages(int32_t intervalMs);

// The first direct child of parent after `after` (0: from the first) with that class and
// caption; 0 when none.
HWND FindChildWindow(HWND parent, HWND after, const std::string& className, const std::string& caption);

// Polls every 200 ms, for up to 600,000 ms, until the start button is enabled and the
// tool's record file exists. The tool's window is tested first: when it has gone,
// "合区失败，工具异常结束" is shown and the result is ToolGone. Once the program is ending
// the wait gives RoundStopped at its next poll.
RoundWaitResult WaitForMergeRound(HWND toolWindow, HWND startButton, const std::string& recordFile);

}  // namespace kvt
