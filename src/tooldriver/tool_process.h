// The outside merge tool: what is fixed of its window, and starting and ending its process.
#pragma once

#include <windows.h>

#include <string>

namespace kvt {

// The tool's window is known by this text in its caption; its controls by class and caption.
inline constexpr char kToolWindowCaption[] = "Kelvatron 数据合区工具 [2015-03-06]";
inline constexpr char kToolGroupClass[] = "TGroupBox";
inline constexpr char kToolGroupCaption[] = "基本设置";
inline constexpr char kToolCheckClass[] = "TCheckBox";
inline constexpr char kToolCheckCaption[] = "清理";
inline constexpr char kToolButtonClass[] = "TButton";
inline constexpr char kToolButtonCaption[] = "开始合并";

// Runs exactly the program file at programPath, hidden, with no working folder of its own
// (the tool inherits the current folder, against which a relative path is taken too), and
// without waiting for its end: returns once the new process waits for input, at the latest
// after 1,000 ms. The command line is the path in quotes, so that a path with a blank
// ("D:\KVT 工具\合区.exe") can never start "D:\KVT.exe" instead. False when the program
// could not be started.
bool StartToolHidden(const std::string& programPath);

// Ends the process with exit code 0 and waits, for a few seconds at most, until it has
// gone, so that its window cannot be taken for the next instance's.
bool EndProcessById(DWORD processId);

}  // namespace kvt
