// Benchmark of the ZIP writer on generated trees, against a plain copy of the tree (the I/O
// floor), Info-ZIP's zip -8 and 7-Zip's multi-threaded ZIP. tools/bench builds and runs it.
//
//   kvt_zip_bench run <work folder> [--scale S] [--rounds N] [--trees a,b] [--keep]
//   kvt_zip_bench generate <zone|database|smallfiles|incompressible|entries> <folder> [--scale S]
//   kvt_zip_bench zip <tree folder> <archive> <threads> [libdeflate|zlib]
//
// Every tool runs as a child process, so its wall time, CPU time and peak memory (maximum
// resident set) are its own. Each round runs every tool once, the order rotated from round
// to round, so that the load of a shared machine falls on all of them alike; ratios are
// taken within a round and printed as median and range.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench_random.h"
#include "platform/zip_writer.h"
#include "support/posix_file_sink.h"

namespace fs = std::filesystem;

namespace {

// ---- a reproducible main zone ------------------------------------------------------------

using bench::Random;

// GBK characters common in player and guild names.
const char* const kNameChars[] = {"\xD5\xC5", "\xCD\xF5", "\xC0\xEE", "\xC1\xF5", "\xB3\xC2", "\xD1\xEE", "\xD5\xD4",
                                  "\xBB\xC6", "\xD6\xDC", "\xCE\xE2", "\xC1\xFA", "\xCC\xEC", "\xB7\xE7", "\xD4\xC6",
                                  "\xBD\xA3", "\xC9\xF1", "\xD5\xBD", "\xBB\xA8", "\xD4\xC2", "\xD0\xC7", "\xB0\xD4",
                                  "\xBB\xCA", "\xD0\xA1", "\xB4\xF3", "\xC0\xCF", "\xD3\xEA", "\xD1\xA9", "\xBB\xF0"};
const char* const kMaps[] = {"0",    "2",    "3",    "5",    "6",    "11",   "D001",
                             "D002", "D011", "D021", "D401", "D501", "E001", "T101"};

// Both bounds are inclusive and count characters, not bytes. Each table entry is two bytes long,
// so GbkName(r, 2, 4) draws Below(3), giving 0 to 2, and returns 4 to 8 bytes. maxChars must not
// be below minChars, as the difference is cast to unsigned.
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

// The bytes are copied with memcpy because record fields need not be aligned. On a little-endian
// machine these are the low 16 bits, so a value above 65535 would lose its upper part.
void Put16(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Copies at most `room` bytes and writes no terminator or padding. Text shorter than its field
// relies on the record having been zeroed beforehand, which WriteDatabase does.
void PutText(uint8_t* p, const std::string& s, size_t room) { std::memcpy(p, s.data(), std::min(room, s.size())); }

// An item slot as the server stores it: a unique serial (no two alike), a common item id,
// its durability and a few upgrade values.
void PutItem(Random& r, uint8_t* slot) {
  Put32(slot, static_cast<uint32_t>(r.Next()));
  // The nested draw favours low ids. The inner one picks a bound from 1 to 400 and the outer one
  // an id below it, so id 0 is possible under each bound but id 399 only under the bound 400.
  // Repeated ids give the compressor matches that the serials do not.
  uint32_t id = r.Below(r.Below(400) + 1);
  Put16(slot + 4, id);
  // The product is taken before the remainder, so an id fixes its maximum durability, between 1000
  // and 9999. Id 300 gives 11100 % 9000 = 2100 and a maximum of 3100; the current value lies up to
  // 499 below that, from 2601 to 3100.
  Put16(slot + 6, 1000 + id * 37 % 9000 - r.Below(500));
  Put16(slot + 8, 1000 + id * 37 % 9000);
  // Bytes 10 to 23 complete the 24-byte slot. About one in eight is written, and the others keep
  // the zero they had.
  for (int i = 10; i < 24; ++i)
    if (r.Below(8) == 0) slot[i] = static_cast<uint8_t>(r.Below(8));
}

// Expects a zeroed record, since the gaps between fields and the unused slots are not written
// here. The draws share one generator, so adding, dropping or moving one changes the fields and
// records that follow it.
void CharacterRecord(Random& r, uint8_t* rec) {  // 2048 bytes
  Put32(rec, r.Below(10) == 0 ? static_cast<uint32_t>(1500000000 + r.Below(200000000)) : 0);
  std::string name = GbkName(r, 2, 4);
  // The name's length in bytes, 4 to 8, sits directly before its text. The text has room for 14
  // bytes, up to offset 22, so it stays clear of the field at 24.
  rec[7] = static_cast<uint8_t>(name.size());
  PutText(rec + 8, name, 14);
  PutText(rec + 24, Letters(r, 6, 10), 12);
  // Low levels are more frequent, by the same nested draw as the item ids; the result lies between
  // 1 and 80.
  uint32_t level = 1 + r.Below(r.Below(80) + 1);
  Put16(rec + 40, level);
  rec[42] = static_cast<uint8_t>(r.Below(3));
  rec[43] = static_cast<uint8_t>(r.Below(2));
  Put32(rec + 44, level * 15 + r.Below(20));
  Put32(rec + 48, level * 9 + r.Below(20));
  // The bound grows with the cube of the level. At level 80 it is 80 * 80 * 80 * 100 + 1 =
  // 51,200,001, well within 32 bits.
  Put32(rec + 52, r.Below(level * level * level * 100 + 1));
  Put32(rec + 56, r.Below(10000000));
  PutText(rec + 64, kMaps[r.Below(std::size(kMaps))], 16);
  Put16(rec + 80, r.Below(800));
  Put16(rec + 82, r.Below(800));
  // At most 46 slots of 24 bytes, so the last ends at 128 + 46 * 24 = 1232, before the next table
  // at 1240. The count is drawn once in the initialiser; drawn in the condition it would change on
  // each pass.
  for (uint32_t i = 0, n = r.Below(47); i < n; ++i) PutItem(r, rec + 128 + i * 24);
  // At most 20 entries of 8 bytes, ending at 1240 + 160 = 1400. The rest of the 2048 bytes stays
  // zero.
  for (uint32_t i = 0, n = r.Below(21); i < n; ++i) {
    uint8_t* m = rec + 1240 + i * 8;
    Put16(m, 1 + r.Below(60));
    m[2] = static_cast<uint8_t>(r.Below(4));
    Put32(m + 4, r.Below(10000));
  }
}

void AccountRecord(Random& r, uint8_t* rec) {  // 512 bytes
  PutText(rec, Letters(r, 5, 10), 11);
  // Sixteen separate draws, each cut to its low byte, give a stretch in every record that hardly
  // compresses.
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
  // The day stops at 28 so that it exists in every month. The text is 19 characters long and its
  // field holds 20, so a zero byte follows it.
  std::snprintf(date, sizeof date, "20%02u-%02u-%02u %02u:%02u:%02u", 10 + r.Below(12), 1 + r.Below(12),
                1 + r.Below(28), r.Below(24), r.Below(60), r.Below(60));
  PutText(rec + 180, date, 20);
}

void StorageRecord(Random& r, uint8_t* rec) {  // 1024 bytes
  PutText(rec, GbkName(r, 2, 4), 14);
  // At most 39 slots, ending at 16 + 39 * 24 = 952, inside the 1024-byte record.
  for (uint32_t i = 0, n = r.Below(40); i < n; ++i) PutItem(r, rec + 16 + i * 24);
}

// Writes a 1024-byte header and then records in batches of 256 until the file has exactly `size`
// bytes, header included; a size below 1024 still yields the whole header. `fill` receives one
// zeroed record at a time and must stay within recordSize. Each file has a generator of its own,
// so its content depends on its seed and not on what was generated before it.
void WriteDatabase(const fs::path& path, uint64_t size, uint64_t seed, size_t recordSize,
                   void (*fill)(Random&, uint8_t*)) {
  Random r(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<uint8_t> chunk;
  std::vector<uint8_t> header(1024, 0);
  std::memcpy(header.data(), "KVTDB\x1a", 6);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (uint64_t written = header.size(); written < size;) {
    // Zeroed again for each batch, because the fill functions write only parts of a record.
    // Without this, slots and text ends of the previous batch would show through.
    chunk.assign(recordSize * 256, 0);
    for (size_t i = 0; i < 256; ++i) fill(r, chunk.data() + i * recordSize);
    // The last batch is cut to the bytes still missing, even inside a record. For 120 MiB of
    // 2048-byte records the header shifts everything by 1024 bytes, so the 240th batch loses its
    // last 1024 bytes, half a record.
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - written));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns. An existing file is replaced.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string IniFile(Random& r, int minKeys, int maxKeys) {
  std::string s = "[Var]\r\n";
  int n = minKeys + static_cast<int>(r.Below(static_cast<uint32_t>(maxKeys - minKeys + 1)));
  // Keys are drawn from 500 numbers and may repeat within a file. The nested draw makes small
  // values the most frequent.
  for (int i = 0; i < n; ++i)
    s += "V" + std::to_string(r.Below(500)) + "=" + std::to_string(r.Below(r.Below(100000) + 1)) + "\r\n";
  s += "[Quest]\r\nFlags=";
  // Between 64 and 575 flags, about one in five of them set. The limit is kept in `m` so that it
  // is drawn only once.
  for (int i = 0, m = 64 + static_cast<int>(r.Below(512)); i < m; ++i) s.push_back(r.Below(5) == 0 ? '1' : '0');
  s += "\r\nName=" + GbkName(r, 2, 4) + "\r\n";
  return s;
}

// `size` is a minimum: whole entries are added until it is reached, so the text runs over by less
// than one log line with its name line. A size of 0 gives an empty text.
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
  // Window bits of 31 mean zlib's largest window, 15, plus 16 to ask for a gzip header and trailer
  // instead of the zlib ones.
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // Asked for after deflateInit2, since the bound depends on the stream's settings and wrapper.
  // With this much room a single deflate call with Z_FINISH can complete the stream, so no output
  // loop is needed.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  // zlib counts the input in a 32-bit field, so the text has to stay below 4 GiB.
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds the mixed tree: a few large record files, many small texts and some data that is already
// compressed. `mb` and `count` apply the scale, and `count` keeps at least one file of each kind.
// The record files have their own seeds, while the texts share `r`, so changing one text changes
// those drawn after it.
void GenerateTree(const fs::path& root, double scale) {
  auto mb = [&](double n) { return static_cast<uint64_t>(n * scale * 1024 * 1024); };
  auto count = [&](int n) { return std::max(1, static_cast<int>(n * scale)); };
  // Whatever stands at `root` is deleted first, so that no file of an earlier scale is left in the
  // tree.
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
    // The index makes the name unique, as two random names can be equal and the second guild's
    // file would then replace the first.
    std::string guild = GbkName(r, 2, 4) + std::to_string(i);
    guilds += guild + "\r\n";
    std::string members = "[Notice]\r\n" + GbkName(r, 4, 12) + "\r\n[Members]\r\n";
    for (int m = 0, n = 5 + static_cast<int>(r.Below(60)); m < n; ++m) members += GbkName(r, 2, 4) + "\r\n";
    WriteText(root / "Mir200/GuildBase/Guilds" / (guild + ".txt"), members);
  }
  WriteText(root / "Mir200/GuildBase/GuildList.txt", guilds);
  for (int i = 0; i < count(100); ++i)
    WriteText(root / "Mir200/DivisionDir" / ("D" + std::to_string(i) + ".txt"), IniFile(r, 2, 20));
  for (int i = 0; i < count(300); ++i)
    WriteText(root / "Mir200/Envir/MasterNo" / (std::to_string(10000 + i) + ".txt"), IniFile(r, 1, 6));
  for (int i = 0; i < count(3000); ++i) {
    // Files go round 32 folders in turn: 3000 files put 94 into each of the first 24 and 93 into
    // each of the other 8.
    fs::path shard = root / "Mir200/Envir/UserData" / std::to_string(i % 32);
    fs::create_directories(shard);
    WriteText(shard / (Letters(r, 6, 10) + std::to_string(i) + ".ini"), IniFile(r, 10, 80));
  }
  for (int day = 1; day <= 4; ++day)
    WriteText(root / "Mir200/Envir/UserData/Backup" / ("log_202104" + std::to_string(10 + day) + ".gz"),
              Gzip(LogText(r, mb(8))));
  WriteText(root / "Mir200/Envir/Market_Storage/old_storage.zip", Gzip(LogText(r, mb(12))));
  // A folder with nothing in it, so that the tree also has a folder entry that no file entry
  // follows.
  fs::create_directories(root / "Mir200/Envir/UserData/empty");
}

// One database-like file of the size asked for, and a few small files beside it.
void GenerateDatabaseTree(const fs::path& root, double scale) {
  fs::remove_all(root);
  fs::create_directories(root / "DBServer/FDB");
  Random r(1500);
  WriteDatabase(root / "DBServer/FDB/Mir.DB", static_cast<uint64_t>(1500.0 * scale * 1024 * 1024), 5, 2048,
                CharacterRecord);
  WriteText(root / "Config.ini", "[GameConf]\r\nGameName=" + GbkName(r, 2, 3) + "\r\n");
  for (int i = 0; i < 5; ++i) WriteText(root / "DBServer" / ("Var" + std::to_string(i) + ".ini"), IniFile(r, 10, 80));
}

// Many small text and ini files spread over many folders.
void GenerateSmallFilesTree(const fs::path& root, double scale) {
  fs::remove_all(root);
  Random r(6000);
  int files = std::max(1, static_cast<int>(60000 * scale));
  int folders = std::max(1, static_cast<int>(2000 * scale));
  for (int i = 0; i < files; ++i) {
    fs::path folder = root / ("U" + std::to_string(i % folders));
    // While i is below `folders`, i % folders is i itself, so the first pass creates each folder
    // just before its first file is written. At full scale a folder ends up with 60000 / 2000 = 30
    // files.
    if (i < folders) fs::create_directories(folder);
    bool log = r.Below(3) == 0;
    WriteText(folder / (Letters(r, 5, 9) + std::to_string(i) + (log ? ".txt" : ".ini")),
              log ? LogText(r, 200 + r.Below(3000)) : IniFile(r, 5, 60));
  }
}

// Mostly data that does not compress, some of it under names stored as they are.
void GenerateIncompressibleTree(const fs::path& root, double scale) {
  fs::remove_all(root);
  fs::create_directories(root / "Bak");
  Random r(8000);
  uint64_t total = static_cast<uint64_t>(800.0 * scale * 1024 * 1024);
  std::vector<uint8_t> chunk(1 << 20);
  for (int i = 0; total > 0; ++i) {
    // Each part is 4 to 31 MiB, but no larger than what is left, so the parts add up to the total
    // exactly. A total of 0 makes no parts.
    uint64_t size = std::min<uint64_t>(total, (4 + r.Below(28)) * uint64_t{1 << 20});
    total -= size;
    // Of four consecutive parts one is named .zip, one .gz and two .dat. The content is random in
    // each case; only the name differs.
    const char* ext = i % 4 == 0 ? ".zip" : i % 4 == 1 ? ".gz" : ".dat";
    std::ofstream out(root / "Bak" / ("part" + std::to_string(i) + ext), std::ios::binary);
    for (uint64_t done = 0; done < size;) {
      // The chunk's length is a multiple of 8, so the last 8-byte copy ends exactly at its end. It
      // is drawn anew for each write, as a repeated chunk could be matched by a compressor with a
      // large enough window.
      for (size_t k = 0; k < chunk.size(); k += 8) {
        uint64_t v = r.Next();
        std::memcpy(&chunk[k], &v, 8);
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - done));
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
      done += n;
    }
  }
  for (int i = 0; i < 50; ++i) WriteText(root / ("note" + std::to_string(i) + ".ini"), IniFile(r, 5, 30));
}

// 250,000 entries: 2,500 folders of 99 tiny files each.
void GenerateEntriesTree(const fs::path& root, double scale) {
  fs::remove_all(root);
  Random r(250000);
  // A folder counts as an entry beside its 99 files, so each adds 100. Scale 0.1 makes 250 folders
  // and 25,000 entries.
  int folders = std::max(1, static_cast<int>(2500 * scale));
  for (int f = 0; f < folders; ++f) {
    fs::path folder = root / ("Player" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < 99; ++i)
      WriteText(folder / (Letters(r, 8, 12) + std::to_string(i) + ".ini"),
                "L=" + std::to_string(r.Below(100)) + "\r\n");
  }
}

// ---- our writer over a POSIX folder ------------------------------------------------------

class PosixFile : public zip::FileBytes {
 public:
  // Takes over the descriptor and closes it when destroyed.
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    // pread takes the offset with the call and leaves the descriptor's position alone, so one read
    // does not depend on the one before. It can return fewer bytes than asked for, 0 at the end of
    // the file and -1 on an error.
    return pread(fd_, buffer, size, static_cast<off_t>(offset));
  }

 private:
  int fd_;
};

// The tree's entries as the writer asks for them, one folder listing at a time (names in
// sorted order): a folder's files, then each sub-folder's entry and its contents. A folder
// listing tells files from folders, and each entry costs one stat beside its folder, as the
// program's folder walk gets size and time from its listing.
class TreeSource : public zip::EntrySource {
 public:
  // The empty prefix makes entry names relative to the root, which gets no entry itself. If the
  // root cannot be opened, no level is pushed and the first call of Next returns false.
  explicit TreeSource(const fs::path& root) { Enter(root.string(), ""); }
  // Closes the levels still open when the walk is given up before its end; Next closes those it
  // finishes.
  ~TreeSource() override {
    for (Level& level : levels_) close(level.fd);
  }
  // A depth-first walk kept on a stack, so that it can return after each entry and resume at the
  // next call. With a.txt, b/c.txt and an empty folder d, the entries are a.txt, b/, b/c.txt, d/.
  bool Next(zip::Entry& entry) override {
    while (!levels_.empty()) {
      Level& level = levels_.back();
      while (level.nextFile < level.files.size()) {
        const std::string& name = level.files[level.nextFile++];
        struct stat st {};
        // A file that can no longer be examined is passed over without an entry, and the walk goes
        // on.
        if (fstatat(level.fd, name.c_str(), &st, 0) != 0) continue;
        entry = zip::Entry{.name = level.prefix + name,
                           .size = static_cast<uint64_t>(st.st_size),
                           .dosAttributes = 0x20,
                           .location = level.path + "/" + name};
        SetTime(st.st_mtime, entry);
        return true;
      }
      if (level.nextFolder < level.folders.size()) {
        const std::string& name = level.folders[level.nextFolder++];
        struct stat st {};
        fstatat(level.fd, name.c_str(), &st, 0);
        entry = zip::Entry{
            .name = level.prefix + name + "/", .isFolder = true, .dosAttributes = 0x10, .location = {}};
        SetTime(st.st_mtime, entry);
        // Enter may push onto levels_ and move its elements, so `level` and `name` must not be
        // used after this call. The next call of Next then starts in the new folder, and its
        // parent resumes at nextFolder, which has already been advanced.
        Enter(level.path + "/" + name, entry.name);
        return true;
      }
      close(level.fd);
      levels_.pop_back();
    }
    return false;
  }
  // Opens by the full path kept in the entry and not beside its folder's descriptor, which may
  // have been closed since the entry was returned. Returns null when the file cannot be opened;
  // otherwise the caller owns the reader.
  std::unique_ptr<zip::FileBytes> Open(const zip::Entry& entry) override {
    int fd = open(entry.location.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }

 private:
  // One folder on the way down. `path` is where it lies on disk; `prefix` is its name in the
  // archive, ending in a slash except for the root's empty one. A Level has no destructor that
  // closes `fd`, so the vector can move it freely; the closing is left to Next and ~TreeSource.
  // One descriptor is held per level of depth.
  struct Level {
    std::string path, prefix;
    int fd = -1;
    std::vector<std::string> files, folders;
    size_t nextFile = 0, nextFolder = 0;
  };
  static void SetTime(time_t t, zip::Entry& e) {
    tm local{};
    localtime_r(&t, &local);
    // The DOS date counts years from 1980 and months from 1, while tm counts them from 1900 and 0.
    // Day, month and year take 5, 4 and 7 bits from the bottom up.
    e.dosDate = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are stored in steps of two to fit 5 bits. 13:45:31 becomes 13 * 2048 + 45 * 32 + 15
    // = 28079, which reads back as 13:45:30.
    e.dosTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  }
  void Enter(const std::string& folder, const std::string& prefix) {
    Level level;
    level.path = folder;
    level.prefix = prefix;
    level.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened pushes nothing: its own entry stands, without contents, and
    // the walk continues with what follows it.
    if (level.fd < 0) return;
    // closedir also closes the descriptor given to fdopendir. The duplicate is spent on that, so
    // level.fd stays open for the fstatat calls in Next.
    DIR* dir = fdopendir(dup(level.fd));
    if (!dir) {
      close(level.fd);
      return;
    }
    while (dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      bool isFolder = d->d_type == DT_DIR;
      // Some file systems do not report the type in the listing; only then is a stat needed to
      // tell a folder from a file.
      if (d->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(level.fd, d->d_name, &st, 0) != 0) continue;
        isFolder = S_ISDIR(st.st_mode);
      }
      (isFolder ? level.folders : level.files).push_back(std::move(name));
    }
    closedir(dir);
    // readdir returns names in no particular order. Sorting fixes the order of the entries, on
    // which the byte-for-byte comparison of archives in RunShape depends.
    std::sort(level.files.begin(), level.files.end());
    std::sort(level.folders.begin(), level.folders.end());
    levels_.push_back(std::move(level));
  }

  std::vector<Level> levels_;
};

// Runs in a child process started by RunOnce, which ends the benchmark on any status but 0. An
// archive that lacks entries therefore cannot enter the timings: it gives 1, and an output that
// cannot be opened gives 2.
int ZipCommand(const std::string& tree, const std::string& archive, unsigned threads, const std::string& engine) {
  TreeSource source(tree);
  PosixFileSink sink(archive);
  if (!sink.ok()) return 2;
  zip::WriteOptions options;
  options.threads = threads;
  // Any engine name other than "zlib" selects libdeflate.
  options.engine = engine == "zlib" ? zip::DeflateEngine::kZlib : zip::DeflateEngine::kLibdeflate;
  zip::WriteOutcome outcome = zip::WriteArchive(source, sink, options);
  return outcome.complete && outcome.leftOut == 0 ? 0 : 1;
}

// ---- the runs ----------------------------------------------------------------------------

struct Figures {
  // Times are in seconds. Memory is in units of 1024 * 1024 bytes, sizes in units of 1,000,000
  // bytes.
  double wall = 0, cpu = 0, peakMiB = 0, sizeMB = 0;
};

// Takes a single file or a folder, because the plain copy leaves a folder where the archivers
// leave a file. A missing path counts as 0.
uint64_t SizeOf(const fs::path& p) {
  if (!fs::exists(p)) return 0;
  if (!fs::is_directory(p)) return fs::file_size(p);
  uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(p))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// Deletes `output`, runs the command in `cwd` and waits for it; the output is left in place for
// the caller. args[0] has to be a path, since execv does not search PATH. A failed command ends
// the whole benchmark, so the figures returned belong to a run that succeeded.
Figures RunOnce(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
  fs::remove_all(output);
  sync();  // no tool pays for writing back what an earlier one wrote
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, not exit, so that it does not flush a copy of the parent's
    // buffered output.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv has failed, as a successful call does not return.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resources of this one child, including descendants it has waited for.
  // getrusage for children would add up the earlier runs too.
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
  // Linux gives ru_maxrss in KiB.
  f.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  f.sizeMB = static_cast<double>(SizeOf(output)) / 1e6;
  return f;
}

// A timed run whose output is deleted once measured, so that every run starts with the same
// empty output folder and nothing an earlier run wrote is left to write back.
Figures TimedRun(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
  Figures f = RunOnce(args, cwd, output);
  fs::remove_all(output);
  return f;
}

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// `v` must not be empty. For an even count the upper of the two middle values is taken: of four
// values, the third smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The CPUs this process may run on (taskset narrows them), as a count and a list.
struct Cpus {
  unsigned count = 1;
  std::string list;
};

Cpus AllowedCpus() {
  Cpus cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    // hardware_concurrency may return 0 when the count is not known, hence the lower limit of 1.
    cpus.count = std::max(1u, std::thread::hardware_concurrency());
    cpus.list = "?";
    return cpus;
  }
  cpus.count = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    // Extends a run of neighbouring CPUs as far as it goes: CPUs 0, 1, 2 and 5 are listed as
    // "0-2,5".
    int last = c;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!cpus.list.empty()) cpus.list += ",";
    cpus.list += last == c ? std::to_string(c) : std::to_string(c) + "-" + std::to_string(last);
    // The loop's own increment then continues behind the run.
    c = last;
  }
  return cpus;
}

// One competitor: its command line, the folder it runs in, the output to measure and delete, and
// its figures, one per round.
struct Tool {
  std::string label;
  std::vector<std::string> args;
  fs::path cwd;
  fs::path output;
  std::vector<Figures> rounds;
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 20), by(1 << 20);
  for (;;) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    // The counts are compared before the bytes, so a file that is merely a prefix of the other is
    // recognised as different. Only the bytes just read are compared, as the buffers still hold
    // older data behind a short read.
    if (x.gcount() != y.gcount() || std::memcmp(bx.data(), by.data(), static_cast<size_t>(x.gcount())) != 0)
      return false;
    // Both files ended together. Two equal files of 3 MiB take three full reads and then this
    // empty one.
    if (x.gcount() == 0) return true;
  }
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

// A ratio taken in every round: its median and its range.
struct Spread {
  double median = 0, low = 0, high = 0;
};

// Needs at least one value; main keeps the number of rounds at 1 or more.
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return Spread{v[v.size() / 2], v.front(), v.back()};
}

std::string Text(const Spread& s, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f  [%.*f - %.*f]", decimals, s.median, decimals, s.low, decimals, s.high);
  return text;
}

// A generated tree of one shape and the goals for it.
struct TreeShape {
  const char* name;
  void (*generate)(const fs::path&, double);
  double zip8Goal;   // our time / zip -8's at most this; 0: none
  double sevenGoal;  // our time / 7-Zip's at most this
};

const TreeShape kShapes[] = {
    {"zone", GenerateTree, 0.05, 0.06},
    {"database", GenerateDatabaseTree, 0.05, 0.06},
    {"smallfiles", GenerateSmallFilesTree, 0.12, 0.20},
    {"incompressible", GenerateIncompressibleTree, 0, 0.10},
};

// A name that matches no shape generates nothing and reports nothing.
void GenerateShape(const std::string& shape, const fs::path& root, double scale) {
  for (const TreeShape& t : kShapes)
    if (shape == t.name) t.generate(root, scale);
  if (shape == "entries") GenerateEntriesTree(root, scale);
}

// The tree of a shape in the work folder, generated when missing or of another scale.
fs::path PrepareTree(const fs::path& work, const std::string& shape, double scale, const std::string& self) {
  fs::path tree = work / ("tree-" + shape);
  fs::path marker = work / ("tree-" + shape + ".scale");
  // The scale is compared as text with six decimals, so 1 is "1.000000". The child gets the same
  // text, so the tree is made at the scale that the marker records.
  std::string scaleText = std::to_string(scale);
  std::string previous;
  if (std::ifstream in(marker); in) std::getline(in, previous);
  if (previous != scaleText || !fs::exists(tree)) {
    std::printf("generating the %s tree (scale %s) ...\n", shape.c_str(), scaleText.c_str());
    std::fflush(stdout);
    // In a child: a child's peak memory counts what its parent held when it was forked, so
    // the measuring process stays small.
    RunOnce({self, "generate", shape, tree.string(), "--scale", scaleText}, work, tree);
    // Written after the child has succeeded, since RunOnce does not return on a failure. A first
    // generation that is broken off therefore leaves no marker, and the next run starts it again.
    std::ofstream(marker) << scaleText << "\n";
  }
  return tree;
}

// The central directory's size, from the archive's end record (ZIP64 when it says so).
uint64_t CentralDirectorySize(const fs::path& archive) {
  std::ifstream in(archive, std::ios::binary);
  in.seekg(0, std::ios::end);
  uint64_t size = static_cast<uint64_t>(in.tellg());
  // Room for the three records that can close the archive: the end record of 22 bytes, the ZIP64
  // locator of 20 and the ZIP64 end record of 56. This holds for an archive without a trailing
  // comment, which would move them forward.
  std::vector<char> tail(static_cast<size_t>(std::min<uint64_t>(size, 22 + 20 + 56)));
  in.seekg(static_cast<std::streamoff>(size - tail.size()));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  uint32_t directory32 = 0;
  std::memcpy(&directory32, tail.data() + tail.size() - 22 + 12, 4);
  // All bits set is ZIP's mark that the real value is in the ZIP64 record.
  if (directory32 != 0xFFFFFFFFu) return directory32;
  uint64_t directory64 = 0;
  // Seen from the end, the ZIP64 record lies 22 + 20 + 56 = 98 bytes back, and the directory's
  // size is 40 bytes into it.
  std::memcpy(&directory64, tail.data() + tail.size() - 22 - 20 - 56 + 40, 8);
  return directory64;
}

void RunShape(const TreeShape& shape, const fs::path& work, double scale, int rounds, const Cpus& cpus,
              const std::string& self, bool& allSame) {
  fs::path tree = PrepareTree(work, shape.name, scale, self);
  size_t files = 0, folders = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) (e.is_directory() ? folders : files)++;
  std::printf("\n== tree \"%s\": %.1f MB in %zu files and %zu folders; %d rounds, tools in rotated order\n", shape.name,
              static_cast<double>(SizeOf(tree)) / 1e6, files, folders, rounds);

  fs::path out = work / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  // Describes a run of this same executable in its "zip" mode. The archive's name holds engine and
  // thread count, so that archives of different settings can lie side by side for the comparison
  // at the end.
  auto ours = [&](unsigned threads, const char* engine) {
    std::string label =
        std::string("ours ") + engine + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    fs::path archive = out / ("ours-" + std::string(engine) + "-" + std::to_string(threads) + ".zip");
    return Tool{
        label, {self, "zip", tree.string(), archive.string(), std::to_string(threads), engine}, work, archive, {}};
  };
  // The two archivers run inside the tree and are given ".", so their entry names are relative to
  // it, as TreeSource's are.
  std::vector<Tool> tools = {
      {"plain copy (cp -r)", {"/usr/bin/cp", "-r", tree.string(), (out / "copy").string()}, work, out / "copy", {}},
      {"Info-ZIP zip -8 -r",
       {"/usr/bin/zip", "-8", "-r", "-q", (out / "zip8.zip").string(), "."},
       tree,
       out / "zip8.zip",
       {}},
      {"7-Zip -tzip -mx=7 -mmt=" + std::to_string(cpus.count),
       {"/usr/bin/7z", "a", "-tzip", "-mx=7", "-mmt=" + std::to_string(cpus.count), "-bd", (out / "7z.zip").string(),
        "."},
       tree,
       out / "7z.zip",
       {}},
      ours(cpus.count, "zlib"),
      ours(1, "libdeflate"),
      ours(cpus.count, "libdeflate"),
  };
  // Indices into `tools`, so the two lists must keep the same order.
  enum { kCopy, kZip8, kSevenZip, kZlibAll, kOne, kAll };
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < tools.size(); ++k) {
      // Round r starts at tool r: with six tools, round 1 runs 1, 2, 3, 4, 5, 0. Figures are
      // stored with their tool, so rounds[r] still means the same round for each of them.
      Tool& t = tools[(k + static_cast<size_t>(r)) % tools.size()];
      t.rounds.push_back(TimedRun(t.args, t.cwd, t.output));
    }
  }
  std::printf("%-40s %9s %9s %10s %12s   (medians)\n", "", "wall s", "CPU s", "peak MiB", "archive MB");
  for (const Tool& t : tools) {
    std::vector<double> wall, cpu, peak, size;
    for (const Figures& f : t.rounds) {
      wall.push_back(f.wall);
      cpu.push_back(f.cpu);
      peak.push_back(f.peakMiB);
      size.push_back(f.sizeMB);
    }
    std::printf("%-40s %9.2f %9.2f %10.1f %12s\n", t.label.c_str(), Median(wall), Median(cpu), Median(peak),
                &t == &tools[kCopy] ? "-" : Fixed(Median(size), 2).c_str());
  }

  // Divides figures of the same round and only then takes the median. A round slowed as a whole by
  // other load affects both sides and largely cancels out, which it would not in a ratio of two
  // medians.
  auto ratio = [&](int a, int b, double Figures::*field) {
    std::vector<double> v;
    for (int r = 0; r < rounds; ++r) v.push_back(tools[a].rounds[r].*field / tools[b].rounds[r].*field);
    return SpreadOf(v);
  };
  std::printf("per-round ratios, median [range]\n");
  Spread toZip8 = ratio(kAll, kZip8, &Figures::wall);
  Spread toSeven = ratio(kAll, kSevenZip, &Figures::wall);
  std::printf("  ours all cores / zip -8 time        %s%s\n", Text(toZip8, 4).c_str(),
              shape.zip8Goal > 0
                  ? ("  goal <= " + Fixed(shape.zip8Goal, 2) + " " + Verdict(toZip8.median <= shape.zip8Goal)).c_str()
                  : "");
  std::printf("  ours all cores / 7-Zip time         %s  goal <= %.2f %s\n", Text(toSeven, 4).c_str(), shape.sevenGoal,
              Verdict(toSeven.median <= shape.sevenGoal));
  std::printf("  ours all cores / plain copy time    %s\n", Text(ratio(kAll, kCopy, &Figures::wall), 3).c_str());
  std::printf("  ours all cores / ours 1 thread time %s\n", Text(ratio(kAll, kOne, &Figures::wall), 3).c_str());
  std::printf("  libdeflate / zlib time, all cores   %s\n", Text(ratio(kAll, kZlibAll, &Figures::wall), 3).c_str());
  // Unlike the time goals, which look at the median, this one is judged by the highest ratio, so
  // every round has to meet it.
  Spread sizeToZlib = ratio(kAll, kZlibAll, &Figures::sizeMB);
  std::printf("  libdeflate / zlib archive size      %s  goal <= 1 %s\n", Text(sizeToZlib, 4).c_str(),
              Verdict(sizeToZlib.high <= 1.0));
  std::printf("  ours / zip -8 archive size          %s\n", Text(ratio(kAll, kZip8, &Figures::sizeMB), 4).c_str());
  double peak = 0;
  for (const Figures& f : tools[kAll].rounds) peak = std::max(peak, f.peakMiB);
  // The allowance grows with the threads: 8 CPUs give 32 + 3 * 8 = 56 MiB. It is held against the
  // highest round, not the median.
  double limit = 32 + 3.0 * cpus.count;
  std::printf("  peak memory, %u threads (highest)   %.1f MiB  goal <= %.0f %s\n", cpus.count, peak, limit,
              Verdict(peak <= limit));

  // Untimed, after the rounds: the archives of 1, 4 and all threads side by side.
  Tool four = ours(4, "libdeflate");
  // RunOnce and not TimedRun, because the archives must still exist for the comparison below.
  for (const Tool* t : {&tools[kOne], &four, &tools[kAll]}) RunOnce(t->args, t->cwd, t->output);
  bool same = SameBytes(tools[kOne].output, tools[kAll].output) && SameBytes(tools[kOne].output, four.output);
  std::printf("  same bytes for 1, 4 and %u threads  %s\n", cpus.count, Verdict(same));
  // Accumulated over the shapes, so a later match cannot hide an earlier difference; RunCommand
  // turns it into the exit code.
  allSame = allSame && same;
  fs::remove_all(out);
}

// Peak memory against the entry count: the tree of 250,000 entries, 1 thread and all.
void RunEntries(const fs::path& work, double scale, const Cpus& cpus, const std::string& self) {
  fs::path tree = PrepareTree(work, "entries", scale, self);
  size_t entries = 0;
  for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) ++entries;
  std::printf("\n== tree \"entries\": %zu entries\n", entries);
  fs::path archive = work / "entries.zip";
  // One untimed run first, so that neither timed run pays for reading the tree into the cache.
  RunOnce({self, "zip", tree.string(), archive.string(), std::to_string(cpus.count), "libdeflate"}, work, archive);
  for (unsigned threads : {1u, cpus.count}) {
    Figures f =
        RunOnce({self, "zip", tree.string(), archive.string(), std::to_string(threads), "libdeflate"}, work, archive);
    double directoryMiB = static_cast<double>(CentralDirectorySize(archive)) / (1024.0 * 1024.0);
    // The directory's size is added because it grows with the entry count. With 8 threads and a
    // directory of 20 MiB the limit is 32 + 24 + 30 = 86 MiB. The verdict is printed and does not
    // affect the exit code.
    double limit = 32 + 3.0 * threads + 1.5 * directoryMiB;
    std::printf("  %2u thread(s): %.2f s, peak %.1f MiB, central directory %.1f MiB; goal <= %.1f MiB %s\n", threads,
                f.wall, f.peakMiB, directoryMiB, limit, Verdict(f.peakMiB <= limit));
  }
  fs::remove(archive);
}

// Only differing archive bytes make the result 1; missed goals for time, size or memory are just
// printed. An empty `only` runs everything.
int RunCommand(const fs::path& work, double scale, int rounds, bool keep, const std::string& only) {
  fs::create_directories(work);
  // The link gives an absolute path, so children can start this executable again after changing
  // their folder.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  Cpus cpus = AllowedCpus();
  std::printf("machine: %u CPUs; this run may use %u: %s (\"all cores\" below means these)\n",
              std::max(1u, std::thread::hardware_concurrency()), cpus.count, cpus.list.c_str());
  bool same = true;
  for (const TreeShape& shape : kShapes)
    if (only.empty() || only.find(shape.name) != std::string::npos)
      RunShape(shape, work, scale, rounds, cpus, self, same);
  if (only.empty() || only.find("entries") != std::string::npos) RunEntries(work, scale, cpus, self);
  // Removes the whole work folder, with anything else that was in it. Only --keep leaves the trees
  // for PrepareTree to use again.
  if (!keep) fs::remove_all(work);
  return same ? 0 : 1;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: kvt_zip_bench run <work folder> [--scale S] [--rounds N] [--trees a,b] [--keep]\n"
      "       kvt_zip_bench generate <zone|database|smallfiles|incompressible|entries> <tree folder> [--scale S]\n"
      "       kvt_zip_bench zip <tree folder> <archive> <threads> [libdeflate|zlib]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  double scale = 1.0;
  int rounds = 3;
  bool keep = false;
  std::string trees;
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option given last, without its value, is not matched here and lands among the plain
    // arguments. Their count then fits no command and the usage is printed.
    if (args[i] == "--scale" && i + 1 < args.size()) {
      scale = std::atof(args[++i].c_str());
    } else if ((args[i] == "--rounds" || args[i] == "--runs") && i + 1 < args.size()) {
      // At least one round, since Median and SpreadOf index into their values without checking for
      // none.
      rounds = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--trees" && i + 1 < args.size()) {
      trees = args[++i];
    } else if (args[i] == "--keep") {
      keep = true;
    } else {
      plain.push_back(args[i]);
    }
  }
  // The command is recognised by its name together with the exact number of plain arguments;
  // options may stand anywhere between them.
  if (plain.size() == 2 && plain[0] == "run") return RunCommand(plain[1], scale, rounds, keep, trees);
  if (plain.size() == 3 && plain[0] == "generate") {
    GenerateShape(plain[1], plain[2], scale);
    return 0;
  }
  if ((plain.size() == 4 || plain.size() == 5) && plain[0] == "zip")
    return ZipCommand(plain[1], plain[2], static_cast<unsigned>(std::atoi(plain[3].c_str())),
                      plain.size() == 5 ? plain[4] : "libdeflate");
  return Usage();
}
