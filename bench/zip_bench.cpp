// Benchmark of the ZIP writer on a generated main-zone tree, against a plain copy of the
// tree (the I/O floor), Info-ZIP's zip -8 and 7-Zip's multi-threaded ZIP. tools/bench
// builds and runs it.
//
//   kvt_zip_bench run <work folder> [--scale S] [--runs N] [--keep]
//   kvt_zip_bench generate <tree folder> [--scale S]
//   kvt_zip_bench zip <tree folder> <archive> <threads>
//
// Every tool runs as a child process, so its wall time, CPU time and peak memory (maximum
// resident set) are its own. Figures are medians of the runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/zip_writer.h"
#include "support/posix_file_sink.h"

namespace fs = std::filesystem;

namespace {

// ---- a reproducible main zone ------------------------------------------------------------

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

// GBK characters common in player and guild names.
const char* const kNameChars[] = {"\xD5\xC5", "\xCD\xF5", "\xC0\xEE", "\xC1\xF5", "\xB3\xC2", "\xD1\xEE", "\xD5\xD4",
                                  "\xBB\xC6", "\xD6\xDC", "\xCE\xE2", "\xC1\xFA", "\xCC\xEC", "\xB7\xE7", "\xD4\xC6",
                                  "\xBD\xA3", "\xC9\xF1", "\xD5\xBD", "\xBB\xA8", "\xD4\xC2", "\xD0\xC7", "\xB0\xD4",
                                  "\xBB\xCA", "\xD0\xA1", "\xB4\xF3", "\xC0\xCF", "\xD3\xEA", "\xD1\xA9", "\xBB\xF0"};
const char* const kMaps[] = {"0", "2", "3", "5", "6", "11", "D001", "D002", "D011", "D021", "D401", "D501", "E001", "T101"};

std::string GbkName(Random& r, int minChars, int maxChars) {
  std::string name;
  int n = minChars + static_cast<int>(r.Below(static_cast<uint32_t>(maxChars - minChars + 1)));
  for (int i = 0; i < n; ++i) name += kNameChars[r.Below(std::size(kNameChars))];
  return name;
}

std::string Letters(Random& r, int minLen, int maxLen) {
  std::string s;
  int n = minLen + static_cast<int>(r.Below(static_cast<uint32_t>(maxLen - minLen + 1)));
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + r.Below(26)));
  return s;
}

void Put16(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutText(uint8_t* p, const std::string& s, size_t room) { std::memcpy(p, s.data(), std::min(room, s.size())); }

// An item slot as the server stores it: a unique serial (no two alike), a common item id,
// its durability and a few upgrade values.
void PutItem(Random& r, uint8_t* slot) {
  Put32(slot, static_cast<uint32_t>(r.Next()));
  uint32_t id = r.Below(r.Below(400) + 1);
  Put16(slot + 4, id);
  Put16(slot + 6, 1000 + id * 37 % 9000 - r.Below(500));
  Put16(slot + 8, 1000 + id * 37 % 9000);
  for (int i = 10; i < 24; ++i)
    if (r.Below(8) == 0) slot[i] = static_cast<uint8_t>(r.Below(8));
}

void CharacterRecord(Random& r, uint8_t* rec) {  // 2048 bytes
  Put32(rec, r.Below(10) == 0 ? static_cast<uint32_t>(1500000000 + r.Below(200000000)) : 0);
  std::string name = GbkName(r, 2, 4);
  rec[7] = static_cast<uint8_t>(name.size());
  PutText(rec + 8, name, 14);
  PutText(rec + 24, Letters(r, 6, 10), 12);
  uint32_t level = 1 + r.Below(r.Below(80) + 1);
  Put16(rec + 40, level);
  rec[42] = static_cast<uint8_t>(r.Below(3));
  rec[43] = static_cast<uint8_t>(r.Below(2));
  Put32(rec + 44, level * 15 + r.Below(20));
  Put32(rec + 48, level * 9 + r.Below(20));
  Put32(rec + 52, r.Below(level * level * level * 100 + 1));
  Put32(rec + 56, r.Below(10000000));
  PutText(rec + 64, kMaps[r.Below(std::size(kMaps))], 16);
  Put16(rec + 80, r.Below(800));
  Put16(rec + 82, r.Below(800));
  for (uint32_t i = 0, n = r.Below(47); i < n; ++i) PutItem(r, rec + 128 + i * 24);
  for (uint32_t i = 0, n = r.Below(21); i < n; ++i) {
    uint8_t* m = rec + 1240 + i * 8;
    Put16(m, 1 + r.Below(60));
    m[2] = static_cast<uint8_t>(r.Below(4));
    Put32(m + 4, r.Below(10000));
  }
}

void AccountRecord(Random& r, uint8_t* rec) {  // 512 bytes
  PutText(rec, Letters(r, 5, 10), 11);
  for (int i = 16; i < 32; ++i) rec[i] = static_cast<uint8_t>(r.Next());  // password hash
  PutText(rec + 32, GbkName(r, 2, 3), 20);
  std::string ssno = "110101";
  for (int i = 0; i < 12; ++i) ssno.push_back(static_cast<char>('0' + r.Below(10)));
  PutText(rec + 56, ssno, 20);
  std::string phone = "13";
  for (int i = 0; i < 9; ++i) phone.push_back(static_cast<char>('0' + r.Below(10)));
  PutText(rec + 80, phone, 14);
  PutText(rec + 96, GbkName(r, 3, 6), 20);
  PutText(rec + 120, GbkName(r, 2, 4), 12);
  PutText(rec + 136, Letters(r, 5, 9) + "@qq.com", 40);
  char date[32];
  std::snprintf(date, sizeof date, "20%02u-%02u-%02u %02u:%02u:%02u", 10 + r.Below(12), 1 + r.Below(12), 1 + r.Below(28),
                r.Below(24), r.Below(60), r.Below(60));
  PutText(rec + 180, date, 20);
}

void StorageRecord(Random& r, uint8_t* rec) {  // 1024 bytes
  PutText(rec, GbkName(r, 2, 4), 14);
  for (uint32_t i = 0, n = r.Below(40); i < n; ++i) PutItem(r, rec + 16 + i * 24);
}

void WriteDatabase(const fs::path& path, uint64_t size, uint64_t seed, size_t recordSize, void (*fill)(Random&, uint8_t*)) {
  Random r(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<uint8_t> chunk;
  std::vector<uint8_t> header(1024, 0);
  std::memcpy(header.data(), "KVTDB\x1a", 6);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (uint64_t written = header.size(); written < size;) {
    chunk.assign(recordSize * 256, 0);
    for (size_t i = 0; i < 256; ++i) fill(r, chunk.data() + i * recordSize);
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - written));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string IniFile(Random& r, int minKeys, int maxKeys) {
  std::string s = "[Var]\r\n";
  int n = minKeys + static_cast<int>(r.Below(static_cast<uint32_t>(maxKeys - minKeys + 1)));
  for (int i = 0; i < n; ++i) s += "V" + std::to_string(r.Below(500)) + "=" + std::to_string(r.Below(r.Below(100000) + 1)) + "\r\n";
  s += "[Quest]\r\nFlags=";
  for (int i = 0, m = 64 + static_cast<int>(r.Below(512)); i < m; ++i) s.push_back(r.Below(5) == 0 ? '1' : '0');
  s += "\r\nName=" + GbkName(r, 2, 4) + "\r\n";
  return s;
}

std::string LogText(Random& r, size_t size) {
  std::string s;
  while (s.size() < size) {
    char line[160];
    std::snprintf(line, sizeof line, "[%02u:%02u:%02u] %s %s map=%s x=%u y=%u item=%u gold=%u\r\n", r.Below(24),
                  r.Below(60), r.Below(60), r.Below(3) ? "pickup" : "trade", Letters(r, 5, 9).c_str(),
                  kMaps[r.Below(std::size(kMaps))], r.Below(800), r.Below(800), r.Below(400), r.Below(100000));
    s += line;
    s += GbkName(r, 2, 4) + "\r\n";
  }
  return s;
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void GenerateTree(const fs::path& root, double scale) {
  auto mb = [&](double n) { return static_cast<uint64_t>(n * scale * 1024 * 1024); };
  auto count = [&](int n) { return std::max(1, static_cast<int>(n * scale)); };
  fs::remove_all(root);
  for (const char* f : {"DBServer/FDB", "LoginSrv/IDDB", "Mir200/GuildBase/Guilds", "Mir200/DivisionDir",
                        "Mir200/Envir/Market_Storage", "Mir200/Envir/MasterNo", "Mir200/Envir/UserData/Backup"})
    fs::create_directories(root / f);
  Random r(2015);
  WriteText(root / "Config.ini", "[GameConf]\r\nGameName=" + GbkName(r, 2, 3) + "\r\n[LoginGate]\r\nGatePort=7000\r\n");
  WriteDatabase(root / "DBServer/FDB/Mir.DB", mb(120), 1, 2048, CharacterRecord);
  WriteDatabase(root / "DBServer/FDB/HeroMir.DB", mb(70), 2, 2048, CharacterRecord);
  WriteDatabase(root / "LoginSrv/IDDB/ID.DB", mb(50), 3, 512, AccountRecord);
  WriteDatabase(root / "Mir200/Envir/Market_Storage/UserStorage.DB", mb(50), 4, 1024, StorageRecord);
  std::string setup, global;
  for (int i = 0; i < 600; ++i) setup += "Key" + std::to_string(i) + "=" + std::to_string(r.Below(1000)) + "\r\n";
  for (int i = 0; i < 3000; ++i) global += "G" + std::to_string(i) + "=" + std::to_string(r.Below(100)) + "\r\n";
  WriteText(root / "Mir200/!Setup.txt", "[Server]\r\n" + setup);
  WriteText(root / "Mir200/GlobalVal.ini", "[Integer]\r\n" + global);
  std::string guilds;
  for (int i = 0; i < count(200); ++i) {
    std::string guild = GbkName(r, 2, 4) + std::to_string(i);
    guilds += guild + "\r\n";
    std::string members = "[Notice]\r\n" + GbkName(r, 4, 12) + "\r\n[Members]\r\n";
    for (int m = 0, n = 5 + static_cast<int>(r.Below(60)); m < n; ++m) members += GbkName(r, 2, 4) + "\r\n";
    WriteText(root / "Mir200/GuildBase/Guilds" / (guild + ".txt"), members);
  }
  WriteText(root / "Mir200/GuildBase/GuildList.txt", guilds);
  for (int i = 0; i < count(100); ++i) WriteText(root / "Mir200/DivisionDir" / ("D" + std::to_string(i) + ".txt"), IniFile(r, 2, 20));
  for (int i = 0; i < count(300); ++i) WriteText(root / "Mir200/Envir/MasterNo" / (std::to_string(10000 + i) + ".txt"), IniFile(r, 1, 6));
  for (int i = 0; i < count(3000); ++i) {
    fs::path shard = root / "Mir200/Envir/UserData" / std::to_string(i % 32);
    fs::create_directories(shard);
    WriteText(shard / (Letters(r, 6, 10) + std::to_string(i) + ".ini"), IniFile(r, 10, 80));
  }
  for (int day = 1; day <= 4; ++day)
    WriteText(root / "Mir200/Envir/UserData/Backup" / ("log_202104" + std::to_string(10 + day) + ".gz"), Gzip(LogText(r, mb(8))));
  WriteText(root / "Mir200/Envir/Market_Storage/old_storage.zip", Gzip(LogText(r, mb(12))));
  fs::create_directories(root / "Mir200/Envir/UserData/empty");
}

// ---- our writer over a POSIX folder ------------------------------------------------------

class PosixFile : public zip::FileBytes {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    return pread(fd_, buffer, size, static_cast<off_t>(offset));
  }

 private:
  int fd_;
};

// The tree's entries as the writer asks for them, one folder listing at a time (names in
// sorted order): a folder's files, then each sub-folder's entry and its contents.
class TreeSource : public zip::EntrySource {
 public:
  explicit TreeSource(const fs::path& root) { Enter(root, ""); }
  bool Next(zip::Entry& entry) override {
    while (!levels_.empty()) {
      Level& level = levels_.back();
      while (level.nextFile < level.files.size()) {
        const fs::path& p = level.files[level.nextFile++];
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) continue;
        entry = zip::Entry{.name = level.prefix + p.filename().string(), .size = static_cast<uint64_t>(st.st_size),
                           .dosAttributes = 0x20, .location = p.string()};
        SetTime(st.st_mtime, entry);
        return true;
      }
      if (level.nextFolder < level.folders.size()) {
        fs::path p = level.folders[level.nextFolder++];
        struct stat st {};
        stat(p.c_str(), &st);
        entry = zip::Entry{.name = level.prefix + p.filename().string() + "/", .isFolder = true, .dosAttributes = 0x10,
                           .location = {}};
        SetTime(st.st_mtime, entry);
        Enter(p, entry.name);
        return true;
      }
      levels_.pop_back();
    }
    return false;
  }
  std::unique_ptr<zip::FileBytes> Open(const zip::Entry& entry) override {
    int fd = open(entry.location.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }

 private:
  struct Level {
    std::string prefix;
    std::vector<fs::path> files, folders;
    size_t nextFile = 0, nextFolder = 0;
  };
  static void SetTime(time_t t, zip::Entry& e) {
    tm local{};
    localtime_r(&t, &local);
    e.dosDate = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    e.dosTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  }
  void Enter(const fs::path& folder, const std::string& prefix) {
    Level level;
    level.prefix = prefix;
    for (const fs::directory_entry& d : fs::directory_iterator(folder)) {
      struct stat st {};
      if (stat(d.path().c_str(), &st) != 0) continue;
      (S_ISDIR(st.st_mode) ? level.folders : level.files).push_back(d.path());
    }
    std::sort(level.files.begin(), level.files.end());
    std::sort(level.folders.begin(), level.folders.end());
    levels_.push_back(std::move(level));
  }

  std::vector<Level> levels_;
};

int ZipCommand(const std::string& tree, const std::string& archive, unsigned threads) {
  TreeSource source(tree);
  PosixFileSink sink(archive);
  if (!sink.ok()) return 2;
  zip::WriteOutcome outcome = zip::WriteArchive(source, sink, threads);
  return outcome.complete && outcome.leftOut == 0 ? 0 : 1;
}

// ---- the runs ----------------------------------------------------------------------------

struct Figures {
  double wall = 0, cpu = 0, peakMiB = 0, sizeMB = 0;
};

uint64_t SizeOf(const fs::path& p) {
  if (!fs::exists(p)) return 0;
  if (!fs::is_directory(p)) return fs::file_size(p);
  uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(p))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

Figures RunOnce(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
  fs::remove_all(output);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  Figures f;
  f.wall = wall;
  f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  f.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  f.sizeMB = static_cast<double>(SizeOf(output)) / 1e6;
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Tool {
  std::string label;
  std::vector<std::string> args;
  fs::path cwd;
  fs::path output;
  unsigned threads = 0;  // ours only
  Figures figures;
};

Figures Measure(Tool& t, int runs) {
  std::vector<double> wall, cpu, peak, size;
  for (int i = 0; i < runs; ++i) {
    Figures f = RunOnce(t.args, t.cwd, t.output);
    wall.push_back(f.wall);
    cpu.push_back(f.cpu);
    peak.push_back(f.peakMiB);
    size.push_back(f.sizeMB);
  }
  return Figures{Median(wall), Median(cpu), Median(peak), Median(size)};
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 20), by(1 << 20);
  for (;;) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() || std::memcmp(bx.data(), by.data(), static_cast<size_t>(x.gcount())) != 0) return false;
    if (x.gcount() == 0) return true;
  }
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

int RunCommand(const fs::path& work, double scale, int runs, bool keep) {
  fs::create_directories(work);
  fs::path tree = work / "tree";
  fs::path marker = work / "tree.scale";
  std::string scaleText = std::to_string(scale);
  std::string previous;
  if (std::ifstream in(marker); in) std::getline(in, previous);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  if (previous != scaleText || !fs::exists(tree)) {
    std::printf("generating the tree (scale %s) in %s ...\n", scaleText.c_str(), tree.c_str());
    std::fflush(stdout);
    // In a child: a child's peak memory counts what its parent held when it was forked, so
    // the measuring process stays small.
    RunOnce({self, "generate", tree.string(), "--scale", scaleText}, work, tree);
    std::ofstream(marker) << scaleText << "\n";
  }
  size_t files = 0, folders = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) (e.is_directory() ? folders : files)++;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("tree: %.1f MB in %zu files and %zu folders; %u cores; median of %d runs\n\n",
              static_cast<double>(SizeOf(tree)) / 1e6, files, folders, cores, runs);

  fs::path out = work / "out";
  fs::create_directories(out);
  auto ours = [&](unsigned threads) {
    std::string label = "ours, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    if (threads == cores) label += " (all cores)";
    fs::path archive = out / ("ours-" + std::to_string(threads) + ".zip");
    return Tool{label, {self, "zip", tree.string(), archive.string(), std::to_string(threads)}, work, archive, threads, {}};
  };
  std::vector<Tool> tools = {
      {"plain copy (cp -r)", {"/usr/bin/cp", "-r", tree.string(), (out / "copy").string()}, work, out / "copy", 0, {}},
      {"Info-ZIP zip -8 -r", {"/usr/bin/zip", "-8", "-r", "-q", (out / "zip8.zip").string(), "."}, tree, out / "zip8.zip", 0, {}},
      {"7-Zip 7z a -tzip -mx=7 -mmt", {"/usr/bin/7z", "a", "-tzip", "-mx=7", "-mmt", "-bd", (out / "7z.zip").string(), "."},
       tree, out / "7z.zip", 0, {}},
      ours(1),
  };
  if (cores != 8) tools.push_back(ours(8));
  tools.push_back(ours(cores));

  std::printf("%-34s %9s %9s %10s %12s\n", "", "wall s", "CPU s", "peak MiB", "archive MB");
  for (Tool& t : tools) {
    t.figures = Measure(t, runs);
    std::printf("%-34s %9.2f %9.2f %10.1f %12s\n", t.label.c_str(), t.figures.wall, t.figures.cpu, t.figures.peakMiB,
                t.label.starts_with("plain") ? "-" : Fixed(t.figures.sizeMB, 2).c_str());
    std::fflush(stdout);
  }
  const Tool& zip8 = tools[1];
  const Tool& sevenZip = tools[2];
  const Tool& one = tools[3];
  const Tool& all = tools.back();

  std::printf("\nratios, ours to each (below 1: ours is faster / smaller / leaner)\n");
  std::printf("%-34s %-30s %9s %9s %10s %12s\n", "ours", "to", "wall", "CPU", "peak", "size");
  for (const Tool* o : {&one, &all})
    for (const Tool& t : tools) {
      if (&t == o) continue;
      bool hasSize = !t.label.starts_with("plain");
      std::printf("%-34s %-30s %9.3f %9.3f %10.3f %12s\n", o->label.c_str(), t.label.c_str(), o->figures.wall / t.figures.wall,
                  o->figures.cpu / t.figures.cpu, o->figures.peakMiB / t.figures.peakMiB,
                  hasSize ? Fixed(o->figures.sizeMB / t.figures.sizeMB, 4).c_str() : "-");
    }

  Tool four = ours(4);
  RunOnce(four.args, four.cwd, four.output);
  Tool eight = ours(8);
  if (!fs::exists(eight.output)) RunOnce(eight.args, eight.cwd, eight.output);
  bool same = SameBytes(one.output, four.output) && SameBytes(one.output, eight.output) && SameBytes(one.output, all.output);

  double memoryLimit = 32 + 3.0 * all.threads;
  std::printf("\ngoals (median of %d)\n", runs);
  std::printf("  ours all cores / zip -8 time  %.3f  (at most 0.14)   %s\n", all.figures.wall / zip8.figures.wall,
              Verdict(all.figures.wall <= 0.14 * zip8.figures.wall));
  std::printf("  ours all cores / 7-Zip time   %.3f  (at most 0.10)   %s\n", all.figures.wall / sevenZip.figures.wall,
              Verdict(all.figures.wall <= 0.10 * sevenZip.figures.wall));
  std::printf("  ours / zip -8 archive size    %.4f (at most 1.005)  %s\n", all.figures.sizeMB / zip8.figures.sizeMB,
              Verdict(all.figures.sizeMB <= 1.005 * zip8.figures.sizeMB));
  std::printf("  ours all cores / ours 1 time  %.3f  (at most 0.16)   %s\n", all.figures.wall / one.figures.wall,
              Verdict(all.figures.wall <= 0.16 * one.figures.wall));
  std::printf("  peak memory, %u threads       %.1f MiB (at most %.0f)  %s\n", all.threads, all.figures.peakMiB, memoryLimit,
              Verdict(all.figures.peakMiB <= memoryLimit));
  std::printf("  same bytes for 1, 4, 8 and %u threads                %s\n", cores, Verdict(same));

  fs::remove_all(out);
  if (!keep) {
    fs::remove_all(tree);
    fs::remove(marker);
    std::error_code ec;
    fs::remove(work, ec);  // only when nothing else is in it
  }
  return same ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kvt_zip_bench run <work folder> [--scale S] [--runs N] [--keep]\n"
               "       kvt_zip_bench generate <tree folder> [--scale S]\n"
               "       kvt_zip_bench zip <tree folder> <archive> <threads>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  double scale = 1.0;
  int runs = 3;
  bool keep = false;
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--scale" && i + 1 < args.size()) {
      scale = std::atof(args[++i].c_str());
    } else if (args[i] == "--runs" && i + 1 < args.size()) {
      runs = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--keep") {
      keep = true;
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() == 2 && plain[0] == "run") return RunCommand(plain[1], scale, runs, keep);
  if (plain.size() == 2 && plain[0] == "generate") {
    GenerateTree(plain[1], scale);
    return 0;
  }
  if (plain.size() == 4 && plain[0] == "zip") return ZipCommand(plain[1], plain[2], static_cast<unsigned>(std::atoi(plain[3].c_str())));
  return Usage();
}
