#include "tooldriver/tool_process.h"

#include "platform/handles.h"

namespace kvt {

bool StartToolHidden(const std::string& programPath) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started{};
  std::string line = "\"" + programPath + "\"";  // CreateProcessA may write into it
  if (!CreateProcessA(programPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  ui::UniqueHandle process(started.hProcess);
  ui::UniqueHandle thread(started.hThread);
  WaitForInputIdle(process.get(), 1000);
  return true;
}

bool EndProcessById(DWORD processId) {
  ui::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  if (!process) return false;
  if (!TerminateProcess(process.get(), 0)) return false;
  // TerminateProcess returns before the process has gone. The wait's result is not looked at: true
  // comes back even when the 5,000 ms run out.
  WaitForSingleObject(process.get(), 5000);
  return true;
}

}  // namespace kvt
