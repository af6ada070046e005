#include "tooldriver/window_automation.h"

#include "platform/gbk_text.h"
#include "platform/handles.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace kvt {
namespace {

constexpr int32_t kPollMs = 200;
constexpr uint32_t kRoundLimitMs = 600000;
constexpr DWORD kAllInputButRaw = 0xFF;  // QS_ALLINPUT without QS_RAWINPUT

// The elapsed time as an unsigned difference stays right when the counter wraps.
uint32_t ElapsedSince(uint32_t start) { return WaitTicks() - start; }

bool WindowExists(HWND window) {
  static_assert(sizeof(WINDOWINFO) == 60);
  WINDOWINFO info{};
  // GetWindowInfo needs the structure's size filled in beforehand; it fails for a handle that
  // names no window, which is the answer wanted here.
  info.cbSize = sizeof info;
  return GetWindowInfo(window, &info) != FALSE;
}

// Without a timer: short message-aware waits until the interval is over, measured with
// the system's own counter so that a test's counter cannot stretch it.
void DelayWithoutTimer(uint32_t intervalMs, uint32_t start) {
  for (;;) {
    uint32_t elapsed = GetTickCount() - start;
    if (elapsed >= intervalMs) return;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, intervalMs - elapsed, kAllInputButRaw) == WAIT_FAILED) Sleep(10);
    ui::ProcessPendingEvents();
  }
}

}  // namespace

uint32_t SystemTicks() { return GetTickCount(); }
TickSource WaitTicks = SystemTicks;

HWND WaitForTopWindow(const std::string& caption, int32_t timeoutMs) {
  const uint32_t start = WaitTicks();
  for (;;) {
    if (ui::ProgramEnding()) return nullptr;
    if (timeoutMs <= 0 || ElapsedSince(start) >= static_cast<uint32_t>(timeoutMs)) return nullptr;
    if (HWND found = FindTopWindow(caption)) return found;
    DelayWithMessages(kPollMs);
  }
}

HWND FindTopWindow(const std::string& text) {
  HWND numbered = reinterpret_cast<HWND>(static_cast<intptr_t>(gbk::ToInteger(text)));
  if (WindowExists(numbered)) return numbered;
  WindowList windows;
  // The list is complete before any message is handled, so it is a snapshot: a window in it may
  // have closed by the time its title is compared.
  ListTopWindows(windows);
  for (const WindowEntry& w : windows) {
    if (gbk::Find(w.title, text) > 0) return w.handle;
    ui::ProcessPendingEvents();
  }
  return nullptr;
}

int ListTopWindows(WindowList& list) {
  EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&list));
  return static_cast<int>(list.size());
}

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM list) {
  // No exception may leave the callback, since it would have to unwind through EnumWindows.
  try {
    reinterpret_cast<WindowList*>(list)->push_back({window, GetWindowTitle(window)});
    return TRUE;
  } catch (...) {
    return FALSE;  // out of memory: stop with what was collected
  }
}

std::string GetWindowTitle(HWND window) {
  int length = GetWindowTextLengthA(window);
  if (length <= 0) return {};
  // One byte more than the length, for the closing NUL that GetWindowTextA writes; UpToNul then
  // drops it, along with unused bytes if the title has become shorter between the two calls.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  GetWindowTextA(window, buffer.data(), length + 1);
  return gbk::UpToNul(buffer);
}

bool DelayWithMessages(int32_t intervalMs) {
  const uint32_t start = GetTickCount();
  const uint32_t interval = intervalMs > 0 ? static_cast<uint32_t>(intervalMs) : 0;
  LARGE_INTEGER due;
  // A negative due time is relative, in units of 100 ns: 200 ms becomes -2,000,000. A negative
  // interval gives a positive, absolute time long past, so the timer fires at once.
  due.QuadPart = static_cast<LONGLONG>(static_cast<double>(intervalMs) * -10000.0);
  ui::UniqueHandle timer(CreateWaitableTimerA(nullptr, FALSE, nullptr));
  if (!timer || !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    DelayWithoutTimer(interval, start);
    return true;
  }
  HANDLE waitOn = timer.get();
  for (;;) {
    // With one handle, WAIT_OBJECT_0 is the timer and the next value means input has arrived.
    // After any other result the rest of the interval, counted from the same start, is waited out
    // without the timer.
    DWORD woke = MsgWaitForMultipleObjects(1, &waitOn, FALSE, INFINITE, kAllInputButRaw);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_OBJECT_0 + 1) {
      ui::ProcessPendingEvents();
      continue;
    }
    DelayWithoutTimer(interval, start);
    break;
  }
  return true;
}

HWND FindChildWindow(HWND parent, HWND after, const std::string& className, const std::string& caption) {
  return FindWindowExA(parent, after, className.c_str(), caption.c_str());
}

RoundWaitResult WaitForMergeRound(HWND toolWindow, HWND startButton, const std::string& recordFile) {
  const uint32_t start = WaitTicks();
  for (;;) {
    if (ui::ProgramEnding()) return RoundStopped;
    if (ElapsedSince(start) >= kRoundLimitMs) return RoundTimedOut;
    if (!WindowExists(toolWindow)) {
      ui::ShowMessage("合区失败，工具异常结束", ui::kStyleError, "错误");
      return ToolGone;
    }
    // A missing button never counts as enabled.
    if (startButton && IsWindowEnabled(startButton) && sys::Exists(recordFile)) return RoundDone;
    DelayWithMessages(kPollMs);
  }
}

}  // namespace kvt
