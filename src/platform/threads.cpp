#include "platform/threads.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime.h"

namespace ui {
namespace {

std::mutex g_workersLock;
std::vector<HANDLE> g_running;  // duplicated handles of the workers that still run

DWORD WINAPI ThreadMain(LPVOID param) {
  std::unique_ptr<std::function<void()>> routine(static_cast<std::function<void()>*>(param));
  try {
    (*routine)();
  } catch (...) {
  }
  return 0;
}

void Forget(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_workersLock);
  std::erase(g_running, h);
}

// Waits for the handles while the thread's messages are handled, sent ones included.
bool WaitHandlingMessages(const std::vector<HANDLE>& handles, DWORD milliseconds) {
  DWORD start = GetTickCount();
  for (HANDLE h : handles) {
    for (;;) {
      // The limit covers all handles together. Unsigned subtraction survives the wrap of the tick
      // count: from 0xFFFFFFF0 to 0x10 gives 32.
      DWORD spent = GetTickCount() - start;
      if (spent >= milliseconds) return false;
      DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, milliseconds - spent, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        ProcessPendingEvents();
        continue;
      }
      return false;
    }
  }
  return true;
}

}  // namespace

WorkerThread::~WorkerThread() {
  if (thread_) {
    // The list holds this same handle value, so it must leave the list before it is closed.
    Forget(thread_);
    CloseHandle(thread_);
  }
}

bool WorkerThread::Start(std::function<void()> routine) {
  if (IsRunning()) return false;
  if (thread_) {
    Forget(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  auto* heap = new std::function<void()>(std::move(routine));
  // The thread starts suspended, so that it is listed before its routine can run.
  thread_ = CreateThread(nullptr, 0, ThreadMain, heap, CREATE_SUSPENDED, nullptr);
  if (!thread_) {
    delete heap;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_workersLock);
    g_running.push_back(thread_);
  }
  ResumeThread(thread_);
  return true;
}

bool WorkerThread::IsRunning() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

void WorkerThread::WaitWhileProcessingMessages() {
  if (thread_) WaitHandlingMessages({thread_}, INFINITE);
}

namespace {
BOOL CALLBACK PostClose(HWND window, LPARAM) {
  PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}
}  // namespace

void CloseWorkerWindows() {
  std::vector<HANDLE> handles;
  {
    std::lock_guard<std::mutex> lock(g_workersLock);
    handles = g_running;
  }
  for (HANDLE h : handles)
    if (DWORD id = GetThreadId(h)) EnumThreadWindows(id, PostClose, 0);
}

bool WaitForAllWorkers(DWORD milliseconds) {
  std::vector<HANDLE> handles;
  {
    std::lock_guard<std::mutex> lock(g_workersLock);
    handles = g_running;
  }
  return WaitHandlingMessages(handles, milliseconds);
}

}  // namespace ui
