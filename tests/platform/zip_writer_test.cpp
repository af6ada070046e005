// The ZIP writer on sources held in memory or generated: the archive as independent
// readers see it, the same bytes for any number of threads, files that cannot be read,
// failing sinks, and ZIP64.
#include "platform/zip_writer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "zip_readers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/posix_file_sink.h"
#endif

namespace {

using zip::Entry;

const std::string kZiMuLu = "\xD7\xD3\xC4\xBF\xC2\xBC";  // 子目录
const std::string kBiao = "\xB1\xED";                    // 表
const std::string kTrailBackslash = "\x95\x5C";          // a character whose trail byte is '\\'

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kFolder = 0x10, kArchive = 0x20;

uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Records like a game database: names, counters and item lists with zero padding, so that
// Deflate finds some but not all of it repeated.
std::string Records(size_t size, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a seed and a size give the same
  // bytes in each run.
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    // A record has 12 letters from a to p, 4 zero bytes, 20 counters below 5000, 16 random bytes
    // and 144 zero bytes. The zeros and small counters compress well, the random bytes do not.
    std::string rec(256, '\0');
    for (int i = 0; i < 12; ++i) rec[i] = static_cast<char>('a' + rng() % 16);
    for (int i = 16; i < 96; i += 4) {
      uint32_t v = rng() % 5000;
      std::memcpy(&rec[i], &v, 4);
    }
    for (int i = 96; i < 112; ++i) rec[i] = static_cast<char>(rng());
    out += rec;
  }
  // The loop adds whole records and may overshoot: 3000 bytes take 12 records, 3072 bytes, and the
  // last 72 are cut off here.
  out.resize(size);
  return out;
}

// A settings file as a zone keeps them by the thousand: under 2 KB of "Key=Value" lines
// and a flag string.
std::string SettingsFile(uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out = "[Var]\r\n";
  for (int i = 0, n = 10 + static_cast<int>(rng() % 70); i < n; ++i)
    out += "V" + std::to_string(rng() % 500) + "=" + std::to_string(rng() % (rng() % 100000 + 1)) + "\r\n";
  out += "[Quest]\r\nFlags=";
  for (int i = 0, m = 64 + static_cast<int>(rng() % 512); i < m; ++i) out.push_back(rng() % 5 == 0 ? '1' : '0');
  out += "\r\n";
  return out;
}

// Account records of 512 bytes: a few short texts and a password hash, zeros between.
std::string Accounts(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size + 512);
  while (out.size() < size) {
    std::string rec(512, '\0');
    auto text = [&](size_t at, size_t minLength, size_t maxLength, char first, int letters) {
      for (size_t i = 0, n = minLength + rng() % (maxLength - minLength + 1); i < n; ++i)
        rec[at + i] = static_cast<char>(first + rng() % letters);
    };
    text(0, 5, 10, 'a', 26);
    for (int i = 16; i < 32; ++i) rec[i] = static_cast<char>(rng());
    text(56, 12, 18, '0', 10);
    text(80, 11, 11, '0', 10);
    text(136, 5, 9, 'a', 26);
    std::memcpy(&rec[150], "@qq.com", 7);
    out += rec;
  }
  out.resize(size);
  return out;
}

// Random bytes give Deflate nothing to shorten. The tests use them for the .gz entries, which are
// expected to be stored.
std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// A file of the test source, with the ways a real file can let the writer down.
struct Content {
  std::string bytes;  // the file, or the pattern repeated through it
  bool repeated = false;
  bool cannotOpen = false;
  // The default can never be reached, so a file reads without error unless a test sets this.
  uint64_t errorFrom = std::numeric_limits<uint64_t>::max();  // reads reaching here fail
  uint64_t endsAt = std::numeric_limits<uint64_t>::max();     // the file really ends here
};

// Keeps a reference to the Content, so the source must outlive it and must not add or remove
// entries meanwhile. Reads change no member, so they give the same bytes in whatever order they
// come.
class ContentBytes : public zip::FileBytes {
 public:
  explicit ContentBytes(const Content& c, uint64_t size) : c_(c), size_(std::min(size, c.endsAt)) {}
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    // The whole request fails if it reaches past errorFrom, even when its first bytes lie before
    // it. With errorFrom = 5, reading 5 bytes at offset 0 works and reading 6 fails.
    if (offset + size > c_.errorFrom) return -1;
    if (offset >= size_) return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    char* out = static_cast<char*>(buffer);
    if (!c_.repeated) {
      std::memcpy(out, c_.bytes.data() + offset, n);
      return static_cast<int64_t>(n);
    }
    // Copies up to the end of the pattern, then starts again at its beginning. With a pattern of
    // 65521 bytes, 10 bytes at offset 65520 come as 1 byte from the end and 9 from the start. The
    // remainder is taken by the pattern's length, so a repeated pattern must not be empty.
    for (size_t done = 0; done < n;) {
      size_t at = static_cast<size_t>((offset + done) % c_.bytes.size());
      size_t chunk = std::min(n - done, c_.bytes.size() - at);
      std::memcpy(out + done, c_.bytes.data() + at, chunk);
      done += chunk;
    }
    return static_cast<int64_t>(n);
  }

 private:
  const Content& c_;
  uint64_t size_;
};

class TestSource {
 public:
  void Folder(const std::string& name, uint16_t date = DosDate(2020, 1, 2), uint16_t time = DosTime(3, 4, 6)) {
    entries_.push_back(Entry{
        .name = name, .isFolder = true, .dosTime = time, .dosDate = date, .dosAttributes = kFolder, .location = {}});
    contents_.emplace_back();
  }
  Content& File(const std::string& name, std::string bytes, uint8_t attributes = kArchive,
                uint16_t date = DosDate(2021, 4, 14), uint16_t time = DosTime(9, 5, 4)) {
    entries_.push_back(Entry{.name = name,
                             .size = bytes.size(),
                             .dosTime = time,
                             .dosDate = date,
                             .dosAttributes = attributes,
                             .location = {}});
    contents_.push_back(Content{.bytes = std::move(bytes)});
    return contents_.back();
  }
  Content& RepeatedFile(const std::string& name, std::string pattern, uint64_t size) {
    Content& c = File(name, std::move(pattern));
    entries_.back().size = size;
    c.repeated = true;
    return c;
  }
  void Remove(size_t index) {
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(index));
    contents_.erase(contents_.begin() + static_cast<ptrdiff_t>(index));
  }

  const std::vector<Entry>& Entries() const { return entries_; }
  const Content& ContentOf(size_t index) const { return contents_[index]; }

 private:
  std::vector<Entry> entries_;
  std::deque<Content> contents_;
};

// The entries of a TestSource as one write lists them; `listed` counts how many it asked for.
class Listing : public zip::EntrySource {
 public:
  explicit Listing(const TestSource& source) : source_(source) {}
  bool Next(Entry& entry) override {
    if (listed >= source_.Entries().size()) return false;
    entry = source_.Entries()[listed];
    entry.location = std::to_string(listed++);
    return true;
  }
  std::unique_ptr<zip::FileBytes> Open(const Entry& entry) override {
    size_t index = std::stoul(entry.location);
    const Content& c = source_.ContentOf(index);
    ++opens;
    if (c.cannotOpen) return nullptr;
    return std::make_unique<ContentBytes>(c, source_.Entries()[index].size);
  }
  size_t listed = 0;
  std::atomic<size_t> opens{0};

 private:
  const TestSource& source_;
};

zip::WriteOutcome Write(const TestSource& source, zip::ArchiveSink& sink, const zip::WriteOptions& options) {
  Listing listing(source);
  return zip::WriteArchive(listing, sink, options);
}

zip::WriteOutcome Write(const TestSource& source, zip::ArchiveSink& sink, unsigned threads) {
  zip::WriteOptions options;
  options.threads = threads;
  return Write(source, sink, options);
}

std::string ArchiveOf(const TestSource& source, unsigned threads, zip::WriteOutcome* outcome = nullptr) {
  zip::MemorySink sink;
  zip::WriteOutcome o = Write(source, sink, threads);
  if (outcome) *outcome = o;
  return sink.bytes();
}

// The archive of `with` leaves one entry out and is byte for byte the archive of `without`,
// which never listed it.
void ExpectOneLeftOutWhole(const TestSource& with, const TestSource& without, std::initializer_list<unsigned> threads) {
  for (unsigned t : threads) {
    zip::WriteOutcome outcome;
    std::string archive = ArchiveOf(with, t, &outcome);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.leftOut, 1u);
    EXPECT_TRUE(archive == ArchiveOf(without, t)) << t << " threads";
  }
}

std::string ArchiveOf(const TestSource& source, const zip::WriteOptions& options, zip::WriteOutcome* outcome) {
  zip::MemorySink sink;
  *outcome = Write(source, sink, options);
  return sink.bytes();
}

// Every kind of entry the backups hold: folders (empty ones too), GBK names, an empty
// file, attributes, one- and many-block files, and names on both sides of the Stored rule.
struct NameCase {
  std::string name;
  bool stored;
};
const std::vector<NameCase> kNameCases = {
    {"tools.zip", true},  {"LOG.GZ", true}, {"data.zipx", false}, {"a.Z", true},    {"a.z", true},
    {"b.ZOO", true},      {"c.arc", true},  {"d.LzH", true},      {"e.arj", true},  {"f.tgz", true},
    {"x.tar.gz", true},   {"gz", false},    {"x.gz.txt", false},  {"zip", false},   {".gz", true},
    {"x.zip.bak", false}, {"x.", false},    {"x.7z", false},      {"x.rar", false}, {"x.tgz ", false},
};

void AddMixed(TestSource& s) {
  s.File("Config.ini", "[GameConf]\r\nGameName=S1\r\n", kArchive);
  s.File("empty.dat", "", kArchive | kReadOnly, DosDate(1980, 1, 1), DosTime(0, 0, 0));
  s.File(".hidden", "dot file", kHidden, DosDate(2107, 12, 31), DosTime(23, 59, 58));
  s.File("sys.dat", Records(3000, 1), kSystem | kHidden | kReadOnly | kArchive);
  for (const NameCase& c : kNameCases) s.File("ext/" + c.name, Records(5000, 7));
  s.Folder("ext/");  // entries go in the caller's order, not sorted
  s.File("Mir200.dat", Records(3 * zip::kBlockSize + 12345, 2));
  s.File("old.gz", Noise(zip::kBlockSize + 99, 3));
  s.File("exact.dat", Records(2 * zip::kBlockSize, 4));
  s.File("ID.DB", Accounts(2 * zip::kBlockSize + 100, 6));  // zlib's blocks, libdeflate's all around
  s.Folder(kZiMuLu + "/");
  s.File(kZiMuLu + "/" + kBiao + kTrailBackslash + ".txt", "GBK");
  s.Folder(kZiMuLu + "/" + kTrailBackslash + "/");
  s.Folder("x.zip/");
  s.File("x.zip/notes", Records(100, 5));
}

TEST(ZipWriter, SameBytesForAnyNumberOfThreads) {
  TestSource source;
  AddMixed(source);
  zip::WriteOutcome outcome;
  std::string one = ArchiveOf(source, 1, &outcome);
  ASSERT_TRUE(outcome.complete);
  EXPECT_EQ(outcome.leftOut, 0u);
  for (unsigned threads : {2u, 3u, 4u, 8u, 16u}) {
    SCOPED_TRACE(threads);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole archives.
    EXPECT_TRUE(ArchiveOf(source, threads) == one);
  }
}

// A file that cannot be read is left out whole: the archive is byte for byte the archive
// that never listed it.
struct UnreadableCase {
  const char* what;
  size_t index;  // into AddMixed's list
  void (*spoil)(Content&);
};
const UnreadableCase kUnreadable[] = {
    {"a small file that cannot be opened", 0, [](Content& c) { c.cannotOpen = true; }},
    {"a large file failing in its third block", 20 + 4 + 1, [](Content& c) { c.errorFrom = 2 * zip::kBlockSize + 10; }},
    {"a large file failing in its last block", 20 + 4 + 1, [](Content& c) { c.errorFrom = 3 * zip::kBlockSize + 100; }},
    {"a large file shorter than listed", 20 + 4 + 1, [](Content& c) { c.endsAt = 3 * zip::kBlockSize; }},
    {"a stored file failing in its first block", 20 + 4 + 2, [](Content& c) { c.errorFrom = 5; }},
    {"a small file one byte shorter than listed", 3, [](Content& c) { c.endsAt = 2999; }},
    {"zlib's file failing in its first block", 20 + 4 + 4, [](Content& c) { c.errorFrom = 10; }},
    {"zlib's file failing in its second block", 20 + 4 + 4, [](Content& c) { c.errorFrom = zip::kBlockSize + 10; }},
    {"the last file", 20 + 4 + 8 + 1, [](Content& c) { c.cannotOpen = true; }},
};

TEST(ZipWriter, UnreadableFileIsLeftOutWhole) {
  for (const UnreadableCase& c : kUnreadable) {
    SCOPED_TRACE(c.what);
    TestSource spoilt;
    AddMixed(spoilt);
    ASSERT_FALSE(spoilt.Entries()[c.index].isFolder);
    c.spoil(const_cast<Content&>(spoilt.ContentOf(c.index)));
    TestSource without;
    AddMixed(without);
    without.Remove(c.index);
    ExpectOneLeftOutWhole(spoilt, without, {1u, 5u});
  }
}

// A name the format cannot hold (over 65,535 bytes) leaves its entry out whole, file or
// folder; the limit itself still fits.
TEST(ZipWriter, EntryWithTooLongNameIsLeftOutWhole) {
  const std::string longest(65535, 'n');
  const std::string tooLong = std::string(65535, 'n') + "x";
  struct Case {
    const char* what;
    void (*add)(TestSource&, const std::string&);
  };
  const Case cases[] = {
      {"a small file", [](TestSource& s, const std::string& name) { s.File(name, "bytes"); }},
      {"a large file",
       [](TestSource& s, const std::string& name) { s.File(name, Records(2 * zip::kBlockSize + 7, 9)); }},
      {"a folder", [](TestSource& s, const std::string& name) { s.Folder(name + "/"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSource with;
    AddMixed(with);
    c.add(with, tooLong);
    with.File("after.txt", "after");
    TestSource without;
    AddMixed(without);
    without.File("after.txt", "after");
    ExpectOneLeftOutWhole(with, without, {1u, 4u});
    TestSource fits;
    c.add(fits, c.add == cases[2].add ? longest.substr(1) : longest);
    zip::WriteOutcome outcome;
    std::string archive = ArchiveOf(fits, 2, &outcome);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.leftOut, 0u);
    EXPECT_NE(archive.find("PK\x03\x04"), std::string::npos);
    EXPECT_NE(archive.find("PK\x01\x02"), std::string::npos);
  }
}

// When compression threads cannot be started, the ones that could (or the calling thread
// alone) write the same archive.
TEST(ZipWriter, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  TestSource source;
  AddMixed(source);
  std::string expected = ArchiveOf(source, 1);
  for (unsigned startable : {0u, 1u, 3u}) {
    SCOPED_TRACE(startable);
    unsigned started = 0;
    zip::WriteOptions options;
    options.threads = 6;
    options.startThread = [&](std::function<void()> work) {
      if (started == startable)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(std::move(work));
    };
    zip::WriteOutcome outcome;
    std::string archive = ArchiveOf(source, options, &outcome);
    EXPECT_EQ(started, startable);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.leftOut, 0u);
    EXPECT_TRUE(archive == expected);
  }
}

// A stop request ends the write promptly, between entries or between the blocks of a
// large file, and never as a complete archive.
TEST(ZipWriter, StopRequestEndsTheWriteIncomplete) {
  constexpr size_t kSmallFiles = 3000;
  constexpr uint32_t kLargeBlocks = 40;
  TestSource source;
  for (size_t i = 0; i < kSmallFiles; ++i) source.File("f" + std::to_string(i) + ".ini", "n=" + std::to_string(i));
  source.File("large.dat", Records(kLargeBlocks * zip::kBlockSize, 3));
  struct Case {
    const char* what;
    int askedBeforeStop;
  };
  const Case cases[] = {
      {"before the first entry", 0}, {"among the small files", 100}, {"in the large file", kSmallFiles + 10}};
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(threads);
      int asked = 0;
      zip::WriteOptions options;
      options.threads = threads;
      options.stopRequested = [&] { return asked++ >= c.askedBeforeStop; };
      Listing listing(source);
      zip::MemorySink sink;
      zip::WriteOutcome outcome = zip::WriteArchive(listing, sink, options);
      EXPECT_TRUE(outcome.stopped);
      EXPECT_FALSE(outcome.complete);
      EXPECT_EQ(asked, c.askedBeforeStop + 1) << "asked again after the stop";
      // The workers run ahead of the writer by no more than their window: 2 blocks per
      // thread and 2 more, or many more small files in the same room; the listing runs
      // ahead of them by a fixed number of entries.
      size_t window = 2 * threads + 2;
      size_t smallAhead = window * zip::kBlockSize / 4096 + zip::kEntriesListedAhead;
      if (c.askedBeforeStop < static_cast<int>(kSmallFiles)) {
        EXPECT_LE(listing.listed, c.askedBeforeStop + smallAhead + 1);
      } else {
        EXPECT_LE(listing.opens, c.askedBeforeStop + window + 1);
      }
    }
  }
}

// A sink that refuses from some point on: the writer says the archive is incomplete.
// A listing that breaks off part way (a folder that went away, the disk gone) leaves the
// archive incomplete however many threads work on it: the archive would lack the rest.
class BreakingListing : public Listing {
 public:
  BreakingListing(const TestSource& source, size_t breakAt) : Listing(source), breakAt_(breakAt) {}
  bool Next(Entry& entry) override {
    if (listed == breakAt_) throw std::runtime_error("the folder went away");
    return Listing::Next(entry);
  }

 private:
  size_t breakAt_;
};

TEST(ZipWriter, ListingThatBreaksOffGivesAnIncompleteOutcome) {
  TestSource source;
  AddMixed(source);
  for (size_t breakAt : {size_t{0}, size_t{26}, source.Entries().size() - 1}) {
    for (unsigned threads : {1u, 6u}) {
      SCOPED_TRACE(testing::Message() << "at entry " << breakAt << ", " << threads << " threads");
      BreakingListing listing(source, breakAt);
      zip::MemorySink sink;
      zip::WriteOutcome outcome = zip::WriteArchive(listing, sink, threads);
      EXPECT_FALSE(outcome.complete);
      EXPECT_EQ(listing.listed, breakAt);
    }
  }
}

// A sink that refuses from some point on: the writer says the archive is incomplete.
class FailingSink : public zip::ArchiveSink {
 public:
  FailingSink(uint64_t appendLimit, bool rewriteFails) : limit_(appendLimit), rewriteFails_(rewriteFails) {}
  bool Append(const void* data, size_t size) override {
    // An append that does not fit is refused whole and not counted, so a later, smaller one may
    // still succeed.
    if (size_ + size > limit_) return false;
    size_ += size;
    return true;
  }
  bool Rewrite(uint64_t, const void*, size_t) override { return !rewriteFails_; }
  bool CutBack(uint64_t size) override {
    // Bytes cut off become free again, so the limit applies to the archive's present length and
    // not to all that was ever appended.
    size_ = size;
    return true;
  }

 private:
  uint64_t limit_;
  bool rewriteFails_;
  uint64_t size_ = 0;
};

TEST(ZipWriter, FailingSinkGivesAnIncompleteOutcome) {
  TestSource source;
  AddMixed(source);
  uint64_t full = ArchiveOf(source, 2).size();
  struct Case {
    const char* what;
    uint64_t limit;
    bool rewriteFails;
  };
  const Case cases[] = {
      {"nothing can be written", 0, false},
      {"the disk fills in a large file", zip::kBlockSize + 1000, false},
      {"the disk fills in the central directory", full - 100, false},
      {"the disk fills in the end record", full - 5, false},
      {"a header cannot be rewritten", full, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingSink sink(c.limit, c.rewriteFails);
    EXPECT_FALSE(Write(source, sink, 3).complete);
  }
  FailingSink roomy(full, false);
  EXPECT_TRUE(Write(source, roomy, 3).complete);
}

// A file that takes at most a few bytes per call, and may refuse from some offset on: the
// positioned sink must still write exactly what the memory sink holds.
class ShortWriteFile : public zip::PositionedFileSink {
 public:
  std::string bytes;
  uint64_t refuseFrom = std::numeric_limits<uint64_t>::max();

 protected:
  int64_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (offset >= refuseFrom) return -1;
    size_t n = std::min<size_t>(size, 3);
    if (bytes.size() < offset + n) bytes.resize(static_cast<size_t>(offset + n));
    std::memcpy(bytes.data() + offset, data, n);
    return static_cast<int64_t>(n);
  }
  bool Truncate(uint64_t size) override {
    bytes.resize(static_cast<size_t>(size));
    return true;
  }
};

TEST(ZipWriter, PositionedFileSinkWritesWhatTheMemorySinkHolds) {
  TestSource source;
  AddMixed(source);
  source.File("dropped.dat", Records(2 * zip::kBlockSize + 5, 8)).errorFrom = zip::kBlockSize + 7;  // cut back
  source.File("last.txt", "last");
  zip::MemorySink memory;
  ASSERT_TRUE(Write(source, memory, 2).complete);
  ShortWriteFile file;
  ASSERT_TRUE(Write(source, file, 2).complete);
  EXPECT_TRUE(file.bytes == memory.bytes());
  ShortWriteFile refusing;
  refusing.refuseFrom = memory.bytes().size() / 2;
  EXPECT_FALSE(Write(source, refusing, 2).complete);
}

// libdeflate packs most data smaller and faster than zlib, but not all: on small settings
// files and on short records zlib wins by about 1%. A file's first block is deflated by both
// and the smaller decides which engine packs the whole file, so such files come out as zlib
// packs them, byte for byte, however many blocks they have, and the others as libdeflate does.
TEST(ZipWriter, FirstBlockChoosesTheEngineForTheWholeFile) {
  struct Case {
    const char* what;
    std::string bytes;
    bool zlibWins;
  } cases[] = {
      {"settings file", SettingsFile(31), true},
      {"another settings file", SettingsFile(35), true},
      {"account records, 1 block", Accounts(zip::kBlockSize, 34), true},
      {"account records, 3 blocks", Accounts(3 * size_t{zip::kBlockSize} + 7, 34), true},
      {"records, 1 block", Records(zip::kBlockSize - 5, 35), false},
      {"records, 3 blocks", Records(3 * size_t{zip::kBlockSize} + 7, 35), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSource source;
    source.File("file.dat", c.bytes);
    std::string archives[2];
    for (zip::DeflateEngine engine : {zip::DeflateEngine::kLibdeflate, zip::DeflateEngine::kZlib}) {
      zip::WriteOptions options;
      options.threads = 4;
      options.engine = engine;
      zip::WriteOutcome outcome;
      archives[engine == zip::DeflateEngine::kZlib] = ArchiveOf(source, options, &outcome);
      ASSERT_TRUE(outcome.complete);
    }
    const std::string& ours = archives[0];
    const std::string& zlibs = archives[1];
    if (c.zlibWins) {
      EXPECT_TRUE(ours == zlibs) << ours.size() << " bytes against zlib's " << zlibs.size();
    } else {
      EXPECT_LT(ours.size(), zlibs.size());
    }
  }
}

#ifndef _WIN32

uint32_t CrcOf(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// States the expected choice anew, 0 for stored and 8 for Deflate, without asking the writer. It
// goes by name and not by size, so empty.dat is expected as 8.
uint16_t ExpectedMethod(const Entry& e) {
  if (e.isFolder) return 0;
  for (const NameCase& c : kNameCases)
    if (e.name == "ext/" + c.name) return c.stored ? 0 : 8;
  return e.name == "old.gz" ? 0 : 8;
}

// A folder under /tmp for one reader check, gone afterwards.
class JobFolder {
 public:
  JobFolder() {
    char pattern[] = "/tmp/kvt-zipcheck-XXXXXX";
    // mkdtemp fills in the X's in place and creates the folder. An empty path means that it
    // failed, and a test must check that before using the job.
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~JobFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string archive() const { return path_ + "/archive.zip"; }

  zip_readers::Report Check() const {
    // The temporary stream closes at the end of the statement, so the script is complete before
    // Python starts.
    std::ofstream(path_ + "/check.py") << zip_readers::kScript;
    std::string command = "/usr/bin/python3 " + path_ + "/check.py " + path_;
    // std::system returns after the script has ended, so the report needs no polling. A failed run
    // gives an empty Report, whose complete flag is false, and AllReadersAccept refuses that.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(path_ + "/report.txt");
    return zip_readers::ParseReport(std::string(std::istreambuf_iterator<char>(in), {}));
  }

 private:
  std::string path_;
};

TEST(ZipWriter, ReadersSeeEveryEntryAsGiven) {
  TestSource source;
  AddMixed(source);
  JobFolder job;
  ASSERT_FALSE(job.path().empty());
  std::ofstream(job.archive(), std::ios::binary) << ArchiveOf(source, 0);
  zip_readers::Report report = job.Check();
  // Stops the test unless the report has as many entries as the source, which the indexing below
  // relies on.
  ASSERT_TRUE(zip_readers::AllReadersAccept(report, source.Entries().size()));

  for (size_t i = 0; i < source.Entries().size(); ++i) {
    const Entry& e = source.Entries()[i];
    const zip_readers::ListedEntry& got = report.entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(got.name, e.name);
    EXPECT_EQ(got.method, ExpectedMethod(e));
    EXPECT_EQ(got.size, e.isFolder ? 0 : e.size);
    EXPECT_EQ(got.crc, e.isFolder ? 0 : CrcOf(source.ContentOf(i).bytes));
    if (got.method == 0) {
      EXPECT_EQ(got.compressedSize, got.size);
    }
    EXPECT_EQ(got.dateTime[0], 1980 + (e.dosDate >> 9));
    EXPECT_EQ(got.dateTime[1], (e.dosDate >> 5) & 15);
    EXPECT_EQ(got.dateTime[2], e.dosDate & 31);
    EXPECT_EQ(got.dateTime[3], e.dosTime >> 11);
    EXPECT_EQ(got.dateTime[4], (e.dosTime >> 5) & 63);
    EXPECT_EQ(got.dateTime[5], (e.dosTime & 31) * 2);
    EXPECT_EQ(got.externalAttributes, e.dosAttributes);
    EXPECT_EQ(got.hostSystem, 0);  // MS-DOS: the attributes are DOS attributes
    EXPECT_EQ(got.flags & 0x0800, 0u) << "GBK names carry no UTF-8 flag";
  }
}

// The blocks of a file are joined into one Deflate stream: every reader must take the
// joins, whatever the data does to the blocks (shrinks, does not shrink, changes half way)
// and wherever the file ends against the block size.
TEST(ZipWriter, JoinedBlocksAreAcceptedByEveryReader) {
  const uint64_t kSizes[] = {
      0, 1, zip::kBlockSize - 1, zip::kBlockSize, zip::kBlockSize + 1, 9 * uint64_t{zip::kBlockSize} + 3};
  struct Data {
    const char* name;
    std::string (*make)(size_t);
  };
  const Data kData[] = {
      {"records", [](size_t n) { return Records(n, 21); }},
      {"noise", [](size_t n) { return Noise(n, 22); }},
      {"zeros", [](size_t n) { return std::string(n, '\0'); }},
      {"noise then records", [](size_t n) { return Noise(n / 2, 23) + Records(n - n / 2, 24); }},
      {"account records", [](size_t n) { return Accounts(n, 25); }},  // zlib's, in either engine
  };
  for (zip::DeflateEngine engine : {zip::DeflateEngine::kLibdeflate, zip::DeflateEngine::kZlib}) {
    SCOPED_TRACE(engine == zip::DeflateEngine::kZlib ? "zlib" : "libdeflate");
    TestSource source;
    for (const Data& d : kData)
      for (uint64_t size : kSizes) source.File(std::string(d.name) + "-" + std::to_string(size) + ".dat", d.make(size));
    zip::WriteOptions options;
    options.threads = 3;
    options.engine = engine;
    zip::WriteOutcome outcome;
    std::string archive = ArchiveOf(source, options, &outcome);
    ASSERT_TRUE(outcome.complete);
    JobFolder job;
    ASSERT_FALSE(job.path().empty());
    std::ofstream(job.archive(), std::ios::binary) << archive;
    zip_readers::Report report = job.Check();
    ASSERT_TRUE(zip_readers::AllReadersAccept(report, source.Entries().size()));
    for (size_t i = 0; i < source.Entries().size(); ++i) {
      SCOPED_TRACE(source.Entries()[i].name);
      EXPECT_EQ(report.entries[i].method, 8);
      EXPECT_EQ(report.entries[i].size, source.Entries()[i].size);
      EXPECT_EQ(report.entries[i].crc, CrcOf(source.ContentOf(i).bytes));
      // Data that does not shrink costs only the stored blocks' few header bytes.
      if (engine == zip::DeflateEngine::kLibdeflate) {
        EXPECT_LE(report.entries[i].compressedSize, report.entries[i].size + report.entries[i].size / 8000 + 16);
      }
    }
  }
}

// Over 4 GiB in one stored and one deflated entry, the archive past 4 GiB, and more than
// 65,535 entries: every reader must still take it.
TEST(ZipWriter, Zip64ArchiveIsAcceptedByEveryReader) {
  constexpr uint64_t kOver4GiB = (uint64_t{1} << 32) + 12345;
  constexpr size_t kSmallFiles = 70000;
  TestSource source;
  source.RepeatedFile("huge.gz", Noise(65521, 11), kOver4GiB);
  source.RepeatedFile("huge.dat", Records(4093, 12), kOver4GiB + 1);
  source.Folder("many/");
  for (size_t i = 0; i < kSmallFiles; ++i) source.File("many/" + std::to_string(i) + ".ini", "n=" + std::to_string(i));

  JobFolder job;
  ASSERT_FALSE(job.path().empty());
  {
    PosixFileSink sink(job.archive());
    ASSERT_TRUE(sink.ok());
    zip::WriteOutcome outcome = Write(source, sink, 0u);
    ASSERT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.leftOut, 0u);
  }
  EXPECT_GT(std::filesystem::file_size(job.archive()), uint64_t{1} << 32);
  zip_readers::Report report = job.Check();
  ASSERT_TRUE(zip_readers::AllReadersAccept(report, source.Entries().size()));
  EXPECT_EQ(report.entries[0].size, kOver4GiB);
  EXPECT_EQ(report.entries[0].compressedSize, kOver4GiB);
  EXPECT_EQ(report.entries[1].size, kOver4GiB + 1);
  EXPECT_EQ(report.entries[1].method, 8);
  EXPECT_LT(report.entries[1].compressedSize, kOver4GiB / 100);
  for (size_t i = 2; i < source.Entries().size(); ++i) {
    ASSERT_EQ(report.entries[i].name, source.Entries()[i].name);
    if (i > 2) {
      ASSERT_EQ(report.entries[i].crc, CrcOf(source.ContentOf(i).bytes)) << source.Entries()[i].name;
    }
  }
}

#endif  // !_WIN32

}  // namespace
