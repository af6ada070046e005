// Benchmark of the server search, run under Wine by tools/bench-search. On a generated,
// seeded folder tree it times, in rounds with the order rotated:
//   - the program's search, driven through its windows as the operator drives it: "一键搜索",
//     the folder typed into SearchWindow, "搜索" clicked, until SearchWindow has closed;
//   - bare_walk (tests/fixtures), the same walk and server test as a small program of its own;
//   - cmd /c dir /s /b /ad of the same tree, its output into a file;
// and prints the program's time against both. Then it clicks "停止" at spread-out moments of
// searches of that tree and of a folder holding many folders, and prints how long each stop
// took, from the click until the button reads "搜索" again.
//
//   kvt_search_bench run <work folder> [--folders N] [--servers N] [--wide N] [--runs N] [--stops N]
//
// The work folder keeps the trees (made once per size) and a copy of the program with its
// own Config folder. Times come from the performance counter.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_random.h"

namespace {

// ---- time ---------------------------------------------------------------------------------

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- a reproducible tree ------------------------------------------------------------------

using bench::Random;

// Folder names as they come on an operator's disk; "乗" ends in the byte of '\'.
const char* const kFolderWords[] = {"服务端", "备份", "数据",    "游戏",   "传奇",     "新建文件夹", "资料",
                                    "工具",   "下载", "图片",    "文档",   "音乐",     "视频",       "项目",
                                    "区组",   "补丁", "客户端",  "乗り物", "data",     "bin",        "logs",
                                    "backup", "temp", "Program", "Files",  "新建 (2)", "合区",       "引擎"};
const char* const kFileNames[] = {"说明.txt", "readme.txt", "数据.dat", "setup.exe", "配置.ini", "更新日志.log"};

bool MakeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool WriteFileAt(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

struct TreeSize {
  long folders = 0;  // below the root
  long files = 0;
  long servers = 0;
};

// `folders` folders hung at random under earlier ones (at most 9 levels deep), up to two
// files in each, and `servers` of them made server folders with the usual sub-folders.
bool MakeTree(const std::string& root, int folders, int servers, TreeSize& size) {
  Random random(13);
  struct Node {
    std::string path;
    int depth;
    int children;
  };
  std::vector<Node> nodes{{root, 0, 0}};
  if (!MakeFolder(root)) return false;
  for (int i = 0; i < folders; ++i) {
    size_t parent;
    do parent = random.Below(static_cast<uint32_t>(nodes.size()));
    while (nodes[parent].depth >= 9);
    Node& p = nodes[parent];
    std::string path =
        p.path + "\\" + kFolderWords[random.Below(std::size(kFolderWords))] + std::to_string(++p.children);
    if (!MakeFolder(path)) return false;
    nodes.push_back({path, p.depth + 1, 0});
    ++size.folders;
    for (uint32_t f = random.Below(3); f > 0; --f) {
      if (!WriteFileAt(path + "\\" + kFileNames[random.Below(std::size(kFileNames))], "x")) return false;
      ++size.files;
    }
  }
  for (int s = 0; s < servers; ++s) {
    const std::string& at = nodes[1 + random.Below(static_cast<uint32_t>(folders))].path;
    std::string config = "[GameConf]\r\nGameName=" + std::to_string(s + 1) +
                         "区\r\n[LoginGate]\r\nGatePort=" + std::to_string(7000 + s) + "\r\n";
    if (!WriteFileAt(at + "\\Config.ini", config)) return false;
    for (const char* sub : {"\\Mir200", "\\Mir200\\Envir", "\\Mir200\\GuildBase", "\\DBServer", "\\DBServer\\FDB",
                            "\\LoginSrv", "\\LoginSrv\\IDDB"}) {
      if (!MakeFolder(at + sub)) return false;
      ++size.folders;
    }
    if (!WriteFileAt(at + "\\Mir200\\M2Server.exe", "MZ")) return false;
    size.files += 2;
    ++size.servers;
  }
  return true;
}

// One folder holding `count` empty folders: a single listing as long as it gets.
bool MakeWideTree(const std::string& root, int count, TreeSize& size) {
  if (!MakeFolder(root) || !MakeFolder(root + "\\宽")) return false;
  for (int i = 0; i < count; ++i)
    if (!MakeFolder(root + "\\宽\\文件夹" + std::to_string(i))) return false;
  size.folders = count + 1;
  return true;
}

std::string SizeText(const TreeSize& s) {
  return "folders=" + std::to_string(s.folders) + " files=" + std::to_string(s.files) +
         " servers=" + std::to_string(s.servers);
}

bool ParseSize(const std::string& text, TreeSize& s) {
  return std::sscanf(text.c_str(), "folders=%ld files=%ld servers=%ld", &s.folders, &s.files, &s.servers) == 3;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// A tree made once and kept: its marker file is written last and holds its size.
template <class Make>
bool KeptTree(const std::string& root, TreeSize& size, Make make) {
  std::string marker = root + ".made";
  if (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES && ParseSize(ReadAll(marker), size)) return true;
  if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::printf("%s is there but incomplete: delete it first\n", root.c_str());
    return false;
  }
  std::printf("making %s ...\n", root.c_str());
  std::fflush(stdout);
  size = {};
  if (!make(size)) return false;
  return WriteFileAt(marker, SizeText(size));
}

// ---- the program, driven through its windows ----------------------------------------------

struct Found {
  const char* text;
  const char* windowClass;
  HWND window = nullptr;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  char text[256] = {}, cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (f->windowClass && lstrcmpiA(cls, f->windowClass) != 0) return TRUE;
  if (f->text) {
    GetWindowTextA(h, text, sizeof text);
    if (std::strcmp(text, f->text) != 0) return TRUE;
  }
  f->window = h;
  return FALSE;
}

HWND Child(HWND parent, const char* text, const char* windowClass = nullptr) {
  Found f{text, windowClass};
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&f));
  return f.window;
}

HWND WaitForWindow(const char* caption, DWORD timeoutMs) {
  double end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    HWND h = FindWindowA(nullptr, caption);
    if (h && IsWindowVisible(h)) return h;
    Sleep(5);
  }
  return nullptr;
}

std::string TextOf(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

class Program {
 public:
  bool Start(const std::string& exe) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string command = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_))
      return false;
    main_ = WaitForWindow("KVT合区工具", 20000);
    return main_ != nullptr;
  }
  ~Program() {
    if (!process_.hProcess) return;
    if (main_ && IsWindow(main_)) PostMessageA(main_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  // Opens SearchWindow and types the folder; the window, or null.
  HWND OpenSearch(const std::string& folder) {
    HWND button = Child(main_, "一键搜索");
    if (!button) return nullptr;
    PostMessageA(button, BM_CLICK, 0, 0);
    HWND search = WaitForWindow("一键搜索大区", 10000);
    HWND edit = search ? Child(search, nullptr, "Edit") : nullptr;
    if (!edit) return nullptr;
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    return search;
  }

  // A whole search: milliseconds from the click on "搜索" until SearchWindow has closed.
  double Search(const std::string& folder) {
    HWND search = OpenSearch(folder);
    HWND button = search ? Child(search, "搜索") : nullptr;
    if (!button) return -1;
    double start = NowMs();
    PostMessageA(button, BM_CLICK, 0, 0);
    while (IsWindow(search)) Sleep(1);
    return NowMs() - start;
  }

  // A search stopped after `afterMs`: milliseconds from the click on "停止" until the button
  // reads "搜索" again; -1 when the search had ended by itself before.
  double StopAfter(const std::string& folder, double afterMs) {
    HWND search = OpenSearch(folder);
    HWND button = search ? Child(search, "搜索") : nullptr;
    if (!button) return -1;
    PostMessageA(button, BM_CLICK, 0, 0);
    double started = NowMs();
    while (NowMs() - started < afterMs && IsWindow(search)) Sleep(1);
    double took = -1;
    if (IsWindow(search) && TextOf(button) == "停止") {
      double start = NowMs();
      PostMessageA(button, BM_CLICK, 0, 0);
      while (IsWindow(search) && TextOf(button) != "搜索") Sleep(1);
      if (IsWindow(search)) took = NowMs() - start;
    }
    if (IsWindow(search)) PostMessageA(search, WM_CLOSE, 0, 0);
    while (IsWindow(search)) Sleep(1);
    return took;
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

// The rows of the server-list cache, as "zone|port|folder", header left out.
std::vector<std::string> CacheRows(const std::string& path) {
  std::string bytes = ReadAll(path);
  std::vector<std::string> rows;
  size_t at = bytes.find("\r\n");  // the format's name
  int count = 0, columns = 0;
  if (at == std::string::npos || std::sscanf(bytes.c_str() + at + 2, "%d %d", &count, &columns) != 2) return rows;
  at = bytes.find("\r\n", at + 2) + 2;
  for (int r = 0; r < count && at < bytes.size(); ++r) {
    std::string row;
    for (int c = 0; c < columns; ++c) {
      size_t colon = bytes.find(':', at);
      if (colon == std::string::npos) return rows;
      size_t length = std::strtoul(bytes.c_str() + at, nullptr, 10);
      if (c > 0) row += '|';
      row += bytes.substr(colon + 1, length);
      at = colon + 1 + length;
    }
    at += 2;
    if (r > 0) rows.push_back(row);
  }
  return rows;
}

// ---- the peers ----------------------------------------------------------------------------

struct ChildRun {
  double wallMs = -1;
  std::string output;
};

// Runs a command line with its output into `outputFile`, or into a pipe when that is empty.
ChildRun RunChild(std::string command, const std::string& outputFile) {
  ChildRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (outputFile.empty()) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  } else {
    writeEnd = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writeEnd == INVALID_HANDLE_VALUE) return run;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  double start = NowMs();
  BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    return run;
  }
  if (readEnd) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    CloseHandle(readEnd);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  run.wallMs = NowMs() - start;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

struct BareWalk {
  double walkMs = -1;
  double wallMs = -1;
  long entries = 0;
  std::vector<std::string> servers;
};

BareWalk RunBareWalk(const std::string& exe, const std::string& folder) {
  // A backslash before the closing quote is doubled, or it would escape the quote.
  ChildRun run = RunChild("\"" + exe + "\" \"" + folder + "\\\"", "");
  BareWalk walk;
  walk.wallMs = run.wallMs;
  unsigned servers = 0;
  if (std::sscanf(run.output.c_str(), "walk_ms=%lf entries=%ld servers=%u", &walk.walkMs, &walk.entries, &servers) != 3)
    walk.walkMs = -1;
  size_t at = run.output.find("\r\n");
  while (at != std::string::npos && at + 2 < run.output.size()) {
    size_t end = run.output.find("\r\n", at + 2);
    walk.servers.push_back(run.output.substr(at + 2, end - at - 2));
    at = end;
  }
  return walk;
}

struct CmdDir {
  double wallMs = -1;
  long lines = 0;
};

CmdDir RunCmdDir(const std::string& folder, const std::string& outputFile) {
  // The folder without its last backslash, as one would type it.
  std::string typed = folder.substr(0, folder.size() - 1);
  ChildRun run = RunChild("cmd /c dir /s /b /ad \"" + typed + "\"", outputFile);
  CmdDir dir;
  dir.wallMs = run.wallMs;
  std::string listed = ReadAll(outputFile);
  dir.lines = static_cast<long>(std::count(listed.begin(), listed.end(), '\n'));
  return dir;
}

// ---- the run ------------------------------------------------------------------------------

struct Options {
  std::string work;
  int folders = 20000;
  int servers = 10;
  int wide = 20000;
  int runs = 3;
  int stops = 8;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  if (argc < 3 || std::strcmp(argv[1], "run") != 0) return false;
  o.work = argv[2];
  while (!o.work.empty() && o.work.back() == '\\') o.work.pop_back();
  for (int i = 3; i + 1 < argc; i += 2) {
    int value = std::atoi(argv[i + 1]);
    if (value <= 0) return false;
    if (!std::strcmp(argv[i], "--folders"))
      o.folders = value;
    else if (!std::strcmp(argv[i], "--servers"))
      o.servers = value;
    else if (!std::strcmp(argv[i], "--wide"))
      o.wide = value;
    else if (!std::strcmp(argv[i], "--runs"))
      o.runs = value;
    else if (!std::strcmp(argv[i], "--stops"))
      o.stops = value;
    else
      return false;
  }
  return true;
}

std::string BinFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\'));
}

double MedianOf(const std::vector<double>& v) { return Median(v); }
double MinOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double MaxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void PrintRatio(const char* what, const std::vector<double>& ratios, double goal) {
  double m = MedianOf(ratios);
  std::printf("%-22s %.2f  (rounds %.2f-%.2f)  goal <= %.2f: %s\n", what, m, MinOf(ratios), MaxOf(ratios), goal,
              MaxOf(ratios) <= goal ? "met in every round"
              : m <= goal           ? "met by the median"
                                    : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::printf(
        "usage: kvt_search_bench run <work folder> [--folders N] [--servers N] [--wide N] [--runs N] "
        "[--stops N]\n");
    return 2;
  }
  MakeFolder(o.work);
  std::string tree = o.work + "\\tree-" + std::to_string(o.folders) + "-" + std::to_string(o.servers);
  std::string wide = o.work + "\\wide-" + std::to_string(o.wide);
  TreeSize treeSize, wideSize;
  if (!KeptTree(tree, treeSize, [&](TreeSize& s) { return MakeTree(tree, o.folders, o.servers, s); }) ||
      !KeptTree(wide, wideSize, [&](TreeSize& s) { return MakeWideTree(wide, o.wide, s); })) {
    std::printf("could not make the trees under %s\n", o.work.c_str());
    return 1;
  }
  std::string folder = tree + "\\";

  std::string bin = BinFolder();
  std::string programFolder = o.work + "\\program";
  MakeFolder(programFolder);
  std::string programExe = programFolder + "\\kvt.exe";
  if (!CopyFileA((bin + "\\kvt.exe").c_str(), programExe.c_str(), FALSE)) {
    std::printf("could not copy kvt.exe into %s\n", programFolder.c_str());
    return 1;
  }
  Program program;
  if (!program.Start(programExe)) {
    std::printf("the program's main window did not appear\n");
    return 1;
  }

  DWORD_PTR processMask = 0, systemMask = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
  std::printf("tree %s: %s\n", tree.c_str(), SizeText(treeSize).c_str());
  std::printf("processors: affinity mask 0x%llx of 0x%llx\n", static_cast<unsigned long long>(processMask),
              static_cast<unsigned long long>(systemMask));

  // A first search of each tree warms the file system's caches for every peer alike.
  program.Search(folder);
  double wideSearchMs = program.Search(wide + "\\");

  std::vector<double> programMs, bareMs, cmdMs, toBare, toCmd;
  std::vector<std::string> programRows, bareRows;
  long bareEntries = 0, cmdLines = 0;
  bool sameRows = true;
  for (int round = 0; round < o.runs; ++round) {
    double p = -1, c = -1;
    BareWalk b;
    const char* order[3] = {"program", "bare walk", "cmd dir"};
    std::rotate(order, order + round % 3, order + 3);
    for (const char* peer : order) {
      if (!std::strcmp(peer, "program")) {
        p = program.Search(folder);
        programRows = CacheRows(programFolder + "\\Config\\本地版本列表缓存.data");
      } else if (!std::strcmp(peer, "bare walk")) {
        b = RunBareWalk(bin + "\\bare_walk.exe", folder);
        bareRows = b.servers;
        bareEntries = b.entries;
      } else {
        CmdDir d = RunCmdDir(folder, o.work + "\\cmd-dir.txt");
        c = d.wallMs;
        cmdLines = d.lines;
      }
    }
    if (p < 0 || b.walkMs < 0 || c < 0) {
      std::printf("round %d: a peer failed (program %.0f, bare walk %.0f, cmd dir %.0f)\n", round + 1, p, b.walkMs, c);
      return 1;
    }
    sameRows = sameRows && programRows == bareRows;
    programMs.push_back(p);
    bareMs.push_back(b.walkMs);
    cmdMs.push_back(c);
    toBare.push_back(p / b.walkMs);
    toCmd.push_back(p / c);
    std::printf(
        "round %d (%s, %s, %s): program %.2f s | bare walk %.2f s (its process %.2f s) | cmd dir %.2f s | "
        "program/bare %.2f | program/cmd %.2f\n",
        round + 1, order[0], order[1], order[2], p / 1000, b.walkMs / 1000, b.wallMs / 1000, c / 1000, p / b.walkMs,
        p / c);
    std::fflush(stdout);
  }
  std::printf("folder entries: bare walk %ld (\".\" and \"..\" included), cmd dir %ld folders\n", bareEntries,
              cmdLines);
  std::printf("servers: program %u, bare walk %u; the same rows in the same order: %s\n",
              static_cast<unsigned>(programRows.size()), static_cast<unsigned>(bareRows.size()),
              sameRows ? "yes" : "NO");
  std::printf("medians of %d rounds: program %.2f s, bare walk %.2f s, cmd dir %.2f s\n", o.runs,
              MedianOf(programMs) / 1000, MedianOf(bareMs) / 1000, MedianOf(cmdMs) / 1000);
  PrintRatio("program / bare walk:", toBare, 1.15);
  PrintRatio("program / cmd dir:", toCmd, 0.5);

  // Stops at moments spread over a whole search of each tree.
  std::vector<double> stops;
  struct StopTree {
    const char* name;
    std::string folder;
    double fullMs;
  } stopTrees[] = {{"generated tree", folder, MedianOf(programMs)}, {"wide folder", wide + "\\", wideSearchMs}};
  for (const StopTree& t : stopTrees) {
    std::vector<double> here;
    for (int k = 0; k < o.stops; ++k) {
      double after = 20 + t.fullMs * 0.9 * k / o.stops;
      double took = program.StopAfter(t.folder, after);
      if (took >= 0) here.push_back(took);
    }
    std::printf("stop in the %s (a whole search %.2f s): %u clicks, median %.1f ms, longest %.1f ms\n", t.name,
                t.fullMs / 1000, static_cast<unsigned>(here.size()), MedianOf(here), MaxOf(here));
    stops.insert(stops.end(), here.begin(), here.end());
  }
  std::printf("stop, longest of all: %.1f ms  goal <= 100 ms: %s\n", MaxOf(stops),
              !stops.empty() && MaxOf(stops) <= 100 ? "met" : "NOT met");
  return sameRows ? 0 : 1;
}
