// Worker threads. A worker never touches a control itself: the control calls of
// platform/controls.h carry its reads and writes out on the window's thread.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  // Starts the routine on a new thread; false when a routine still runs or the start fails.
  bool Start(std::function<void()> routine);
  bool IsRunning() const;
  // Waits for the routine to end while the calling thread's messages are handled.
  void WaitWhileProcessingMessages();

 private:
  HANDLE thread_ = nullptr;
};

// Waits up to `milliseconds` for every running worker of the program to end, handling the
// calling thread's messages meanwhile. True when none runs any more.
bool WaitForAllWorkers(DWORD milliseconds);

// Asks every top-level window that a running worker owns to close (its message boxes and
// dialogs), so that a worker waiting in one can see the program's end and stop.
void CloseWorkerWindows();

}  // namespace ui
