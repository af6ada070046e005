// The stand-in for the outside merge tool (tests/fixtures/fake_merge_tool.cpp), copied
// into a folder of its own, and a tick counter that a test scripts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gbk_text.h"
#include "support/win_test_support.h"
#include "tooldriver/window_automation.h"

namespace kvt::testing_fake {

inline constexpr char kToolCaption[] = "Kelvatron 数据合区工具 [2015-03-06]";

// One copy of the stand-in. Its folder name holds a blank, as "Program Files" does, and
// its file name is Chinese. Every instance it starts is ended when it goes.
class FakeTool {
 public:
  // `switches`: lines of section "Fake" of fake_tool.ini, e.g. "NoWindow=1\r\n".
  explicit FakeTool(const std::string& switches = "") {
    CreateDirectoryA(folder_.c_str(), nullptr);
    exe_ = folder_ + "合区工具.exe";
    if (!CopyFileA((testing_support::TestBinFolder() + "\\fake_merge_tool.exe").c_str(), exe_.c_str(), FALSE))
      ADD_FAILURE() << "cannot copy the stand-in tool: error " << GetLastError();
    testing_support::WriteBytes(folder_ + "fake_tool.ini", "[Fake]\r\n" + switches);
  }
  ~FakeTool() {
    for (DWORD pid : Pids()) {
      HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
      if (!p) continue;
      TerminateProcess(p, 1);
      WaitForSingleObject(p, 5000);
      CloseHandle(p);
    }
  }
  FakeTool(const FakeTool&) = delete;
  FakeTool& operator=(const FakeTool&) = delete;

  const std::string& exe() const { return exe_; }
  const std::string& folder() const { return folder_; }  // with a trailing backslash

  // What the instances told, line by line.
  std::vector<std::string> Log() const {
    return gbk::SplitCrLf(testing_support::ReadBytes(folder_ + "fake_tool.log").value_or(""));
  }
  // The values of the log lines that begin with `key` + "=".
  std::vector<std::string> Logged(const std::string& key) const {
    std::vector<std::string> values;
    for (const std::string& line : Log())
      if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    return values;
  }
  std::vector<DWORD> Pids() const {
    std::vector<DWORD> pids;
    for (const std::string& v : Logged("pid")) pids.push_back(static_cast<DWORD>(std::stoul(v)));
    return pids;
  }

 private:
  testing_support::TempDir dir_;
  std::string folder_ = dir_.path() + "\\合区 工具\\";
  std::string exe_;
};

// Children of a tool window, found the way the merge job finds them.
struct ToolControls {
  HWND group = nullptr, check = nullptr, button = nullptr;
};
inline ToolControls ControlsOf(HWND tool) {
  ToolControls c;
  c.group = FindChildWindow(tool, nullptr, "TGroupBox", "基本设置");
  c.check = FindChildWindow(c.group, nullptr, "TCheckBox", "清理");
  c.button = FindChildWindow(tool, nullptr, "TButton", "开始合并");
  return c;
}

// The click that starts a pass, as the merge job gives it.
inline void ClickStart(HWND button) {
  PostMessageA(button, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(button, WM_LBUTTONUP, 0, 0);
}

// A tick counter in place of the system's while it lives: reading i gives
// base + offsets[i], and past the script each reading adds `stepAfter` to the last one.
class ScriptedTicks {
 public:
  ScriptedTicks(uint32_t base, std::vector<uint32_t> offsets, uint32_t stepAfter) {
    base_ = base;
    offsets_ = std::move(offsets);
    stepAfter_ = stepAfter;
    reads_ = 0;
    WaitTicks = Read;
  }
  ~ScriptedTicks() { WaitTicks = SystemTicks; }
  ScriptedTicks(const ScriptedTicks&) = delete;
  ScriptedTicks& operator=(const ScriptedTicks&) = delete;

  static int reads() { return reads_; }

 private:
  static uint32_t Read() {
    size_t i = static_cast<size_t>(reads_++);
    uint32_t offset = i < offsets_.size() ? offsets_[i]
                                          : (offsets_.empty() ? 0 : offsets_.back()) +
                                                static_cast<uint32_t>(i - offsets_.size() + 1) * stepAfter_;
    return base_ + offset;  // wraps as the real counter does
  }
  static inline uint32_t base_ = 0;
  static inline std::vector<uint32_t> offsets_;
  static inline uint32_t stepAfter_ = 0;
  static inline int reads_ = 0;
};

// The system's counter moved on by whatever the test adds, as if that much time had
// passed at once: a wait that is under way runs out its limit at its next look.
class JumpingTicks {
 public:
  JumpingTicks() {
    offset_ = 0;
    WaitTicks = Read;
  }
  ~JumpingTicks() { WaitTicks = SystemTicks; }
  JumpingTicks(const JumpingTicks&) = delete;
  JumpingTicks& operator=(const JumpingTicks&) = delete;

  static void Jump(uint32_t ms) { offset_ += ms; }

 private:
  static uint32_t Read() { return GetTickCount() + offset_; }
  static inline std::atomic<uint32_t> offset_{0};
};

}  // namespace kvt::testing_fake
