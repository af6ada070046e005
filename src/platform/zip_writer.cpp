#include "platform/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace zip {
namespace {

constexpr uint32_t kDictionarySize = 32 * 1024;  // Deflate's whole window
constexpr uint32_t kMax32 = 0xFFFFFFFFu;          // also the "look in the ZIP64 field" mark
constexpr uint16_t kMax16 = 0xFFFFu;
constexpr int kLevel = 8;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Info-ZIP's mark for levels 8 and 9 in the general purpose flags.
constexpr uint16_t kMaximumCompressionFlag = 0x0002;
constexpr size_t kOutputBuffer = 1 << 20;

// ---- byte layout -------------------------------------------------------------------------

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v & kMax32));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
uint32_t Clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

// How one entry is stored; fixed before any of its bytes are written.
struct EntryPlan {
  uint32_t blocks = 0;      // 0 for a folder
  uint16_t method = kStored;
  bool zip64Local = false;  // the local header carries ZIP64 sizes
  bool leftOut = false;     // decided before reading (a name the format cannot hold)
};

// Deflate can grow data a little; a file whose worst case reaches the 32-bit mark gets
// ZIP64 sizes in its local header from the start, since the header is written first.
bool MayReach4GiB(uint64_t size, uint32_t blocks, uint16_t method) {
  uint64_t worst = size;
  if (method == kDeflated) worst += (size >> 11) + uint64_t{blocks} * 64 + 64;
  return worst >= kMax32;
}

EntryPlan PlanEntry(const Entry& e) {
  EntryPlan p;
  if (e.name.size() > kMax16) {
    p.leftOut = true;
    return p;
  }
  if (e.isFolder) return p;
  p.blocks = static_cast<uint32_t>(std::max<uint64_t>(1, (e.size + kBlockSize - 1) / kBlockSize));
  p.method = IsStoredByName(e.name) ? kStored : kDeflated;
  p.zip64Local = MayReach4GiB(e.size, p.blocks, p.method);
  return p;
}

uint32_t BlockLength(const Entry& e, uint32_t index) {
  uint64_t start = uint64_t{index} * kBlockSize;
  return static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, e.size - start));
}

// What an entry's headers say once its data is known.
struct EntryRecord {
  size_t entry = 0;
  uint16_t method = kStored;
  bool zip64Sizes = false;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t offset = 0;  // of the local header
};

uint16_t VersionNeeded(const Entry& e, const EntryRecord& r, bool zip64) {
  if (zip64) return 45;
  if (e.isFolder || r.method == kDeflated) return 20;
  return 10;
}

uint64_t UncompressedSize(const Entry& e) { return e.isFolder ? 0 : e.size; }

uint16_t FlagsOf(const EntryRecord& r) { return r.method == kDeflated ? kMaximumCompressionFlag : 0; }

std::string LocalHeader(const Entry& e, const EntryRecord& r) {
  std::string h;
  Put32(h, 0x04034b50);
  Put16(h, VersionNeeded(e, r, r.zip64Sizes));
  Put16(h, FlagsOf(r));
  Put16(h, r.method);
  Put16(h, e.dosTime);
  Put16(h, e.dosDate);
  Put32(h, r.crc);
  Put32(h, r.zip64Sizes ? kMax32 : static_cast<uint32_t>(r.compressedSize));
  Put32(h, r.zip64Sizes ? kMax32 : static_cast<uint32_t>(UncompressedSize(e)));
  Put16(h, static_cast<uint16_t>(e.name.size()));
  Put16(h, r.zip64Sizes ? 20 : 0);
  h += e.name;
  if (r.zip64Sizes) {
    Put16(h, 0x0001);
    Put16(h, 16);
    Put64(h, e.size);
    Put64(h, r.compressedSize);
  }
  return h;
}

void AppendCentralHeader(std::string& out, const Entry& e, const EntryRecord& r) {
  bool bigOffset = r.offset >= kMax32;
  std::string extra;
  if (r.zip64Sizes || bigOffset) {
    uint16_t len = static_cast<uint16_t>((r.zip64Sizes ? 16 : 0) + (bigOffset ? 8 : 0));
    Put16(extra, 0x0001);
    Put16(extra, len);
    if (r.zip64Sizes) {
      Put64(extra, e.size);
      Put64(extra, r.compressedSize);
    }
    if (bigOffset) Put64(extra, r.offset);
  }
  uint16_t version = VersionNeeded(e, r, !extra.empty());
  Put32(out, 0x02014b50);
  Put16(out, version);  // made by: MS-DOS host, so the attributes read as DOS attributes
  Put16(out, version);
  Put16(out, FlagsOf(r));
  Put16(out, r.method);
  Put16(out, e.dosTime);
  Put16(out, e.dosDate);
  Put32(out, r.crc);
  Put32(out, r.zip64Sizes ? kMax32 : static_cast<uint32_t>(r.compressedSize));
  Put32(out, r.zip64Sizes ? kMax32 : static_cast<uint32_t>(UncompressedSize(e)));
  Put16(out, static_cast<uint16_t>(e.name.size()));
  Put16(out, static_cast<uint16_t>(extra.size()));
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, e.dosAttributes);
  Put32(out, Clamp32(r.offset));
  out += e.name;
  out += extra;
}

void AppendEnd(std::string& out, uint64_t count, uint64_t directoryOffset, uint64_t directorySize) {
  uint64_t zip64EndOffset = directoryOffset + directorySize;
  if (count >= kMax16 || directoryOffset >= kMax32 || directorySize >= kMax32) {
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, count);
    Put64(out, count);
    Put64(out, directorySize);
    Put64(out, directoryOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, zip64EndOffset);
    Put32(out, 1);
  }
  uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count16);
  Put16(out, count16);
  Put32(out, Clamp32(directorySize));
  Put32(out, Clamp32(directoryOffset));
  Put16(out, 0);
}

// ---- buffered output ---------------------------------------------------------------------

// Gathers the many small headers into large writes; `ok` turns false at the first failure.
class Output {
 public:
  explicit Output(ArchiveSink& sink) : sink_(sink) {}
  uint64_t Position() const { return flushed_ + pending_.size(); }
  bool ok() const { return ok_; }

  void Append(const void* data, size_t size) {
    if (pending_.size() + size > kOutputBuffer) Flush();
    if (size >= kOutputBuffer) {
      Send(data, size);
      return;
    }
    pending_.append(static_cast<const char*>(data), size);
  }
  void Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }

  void Rewrite(uint64_t offset, const std::string& bytes) {
    if (offset < flushed_) Flush();
    if (offset >= flushed_) {
      std::memcpy(pending_.data() + (offset - flushed_), bytes.data(), bytes.size());
      return;
    }
    if (ok_) ok_ = sink_.Rewrite(offset, bytes.data(), bytes.size());
  }

  void CutBack(uint64_t size) {
    if (size >= flushed_) {
      pending_.resize(static_cast<size_t>(size - flushed_));
      return;
    }
    pending_.clear();
    if (ok_) ok_ = sink_.CutBack(size);
    flushed_ = size;
  }

  void Flush() {
    if (pending_.empty()) return;
    Send(pending_.data(), pending_.size());
    pending_.clear();
  }

 private:
  void Send(const void* data, size_t size) {
    if (ok_) ok_ = sink_.Append(data, size);
    flushed_ += size;
  }

  ArchiveSink& sink_;
  std::string pending_;
  uint64_t flushed_ = 0;
  bool ok_ = true;
};

// ---- compression -------------------------------------------------------------------------

// One raw Deflate stream per worker, reset for every block.
class Deflater {
 public:
  Deflater() { ready_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Deflates data[dictionary .. dictionary+length) primed with data[0 .. dictionary). A
  // block that is not the file's last ends on a byte boundary with a sync flush, so the
  // blocks of a file simply follow one another in the archive.
  bool Compress(const uint8_t* data, uint32_t dictionary, uint32_t length, bool last, std::vector<uint8_t>& out) {
    if (!ready_ || deflateReset(&z_) != Z_OK) return false;
    if (dictionary > 0 && deflateSetDictionary(&z_, data, dictionary) != Z_OK) return false;
    out.resize(deflateBound(&z_, length) + 16);
    z_.next_in = const_cast<Bytef*>(data + dictionary);
    z_.avail_in = length;
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    for (;;) {
      int r = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
      if (r == Z_STREAM_ERROR) return false;
      if (last ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out > 0)) break;
      size_t used = out.size() - z_.avail_out;
      out.resize(out.size() * 2);
      z_.next_out = out.data() + used;
      z_.avail_out = static_cast<uInt>(out.size() - used);
    }
    out.resize(out.size() - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

bool ReadFully(FileBytes& file, uint64_t offset, uint8_t* buffer, size_t size) {
  while (size > 0) {
    int64_t got = file.ReadAt(offset, buffer, size);
    if (got <= 0) return false;  // an error, or the file is shorter than listed
    offset += static_cast<uint64_t>(got);
    buffer += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// ---- the block pipeline ------------------------------------------------------------------

struct Block {
  size_t entry = 0;
  uint32_t index = 0;
  std::vector<uint8_t> bytes;  // as they go into the archive
  uint32_t crc = 0;
  bool failed = false;
  bool done = false;
};

// Workers take the blocks of the files in entry order and deflate them; the writer takes
// them back in the same order. At most `window_` blocks are out at once, which bounds the
// memory and lets the workers run ahead of the slowest block.
class Pipeline {
 public:
  Pipeline(EntrySource& source, const std::vector<EntryPlan>& plans, unsigned threads)
      : source_(source),
        entries_(source.Entries()),
        plans_(plans),
        failed_(new std::atomic<bool>[plans.size()]),
        window_(2 * size_t{threads} + 2) {
    for (size_t i = 0; i < plans.size(); ++i) failed_[i] = plans[i].leftOut;
    SkipToNextFile();
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stopping_ = true;
    }
    spaceFreed_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // The next block in entry order, once it is done.
  Block Take() {
    std::unique_lock<std::mutex> lock(lock_);
    blockDone_.wait(lock, [this] { return !queue_.empty() && queue_.front().done; });
    Block b = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    spaceFreed_.notify_one();
    return b;
  }

  // Hands a block's buffer back for a later block: fresh large buffers cost a page fault
  // per page, every time.
  void Recycle(std::vector<uint8_t>&& bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    if (spare_.size() < window_) spare_.push_back(std::move(bytes));
  }

 private:
  void SkipToNextFile() {
    while (nextEntry_ < plans_.size() && plans_[nextEntry_].blocks == 0) ++nextEntry_;
  }

  void Work() {
    Deflater deflater;
    std::vector<uint8_t> input(kDictionarySize + kBlockSize);
    for (;;) {
      Block* b = nullptr;
      {
        std::unique_lock<std::mutex> lock(lock_);
        spaceFreed_.wait(lock, [this] { return stopping_ || nextEntry_ >= plans_.size() || queue_.size() < window_; });
        if (stopping_ || nextEntry_ >= plans_.size()) return;
        queue_.emplace_back();
        b = &queue_.back();  // a deque keeps its elements in place when others are added
        if (!spare_.empty()) {
          b->bytes = std::move(spare_.back());
          spare_.pop_back();
        }
        b->entry = nextEntry_;
        b->index = nextBlock_;
        if (++nextBlock_ == plans_[nextEntry_].blocks) {
          nextBlock_ = 0;
          ++nextEntry_;
          SkipToNextFile();
        }
      }
      try {
        b->failed = !Fill(*b, deflater, input);
      } catch (...) {
        b->failed = true;
      }
      if (b->failed) failed_[b->entry] = true;
      {
        std::lock_guard<std::mutex> lock(lock_);
        b->done = true;
      }
      blockDone_.notify_one();
    }
  }

  bool Fill(Block& b, Deflater& deflater, std::vector<uint8_t>& input) {
    if (failed_[b.entry]) return false;  // an earlier block of the file failed already
    const Entry& e = entries_[b.entry];
    const EntryPlan& plan = plans_[b.entry];
    std::unique_ptr<FileBytes> file = source_.Open(b.entry);
    if (!file) return false;
    uint64_t start = uint64_t{b.index} * kBlockSize;
    uint32_t length = BlockLength(e, b.index);
    if (plan.method == kStored) {
      b.bytes.resize(length);
      if (!ReadFully(*file, start, b.bytes.data(), length)) return false;
      b.crc = static_cast<uint32_t>(crc32(0, b.bytes.data(), length));
      return true;
    }
    uint32_t dictionary = static_cast<uint32_t>(std::min<uint64_t>(kDictionarySize, start));
    if (!ReadFully(*file, start - dictionary, input.data(), size_t{dictionary} + length)) return false;
    b.crc = static_cast<uint32_t>(crc32(0, input.data() + dictionary, length));
    return deflater.Compress(input.data(), dictionary, length, b.index + 1 == plan.blocks, b.bytes);
  }

  EntrySource& source_;
  const std::vector<Entry>& entries_;
  const std::vector<EntryPlan>& plans_;
  std::unique_ptr<std::atomic<bool>[]> failed_;
  const size_t window_;

  std::mutex lock_;
  std::condition_variable spaceFreed_;  // workers wait for room in the window
  std::condition_variable blockDone_;   // the writer waits for the oldest block
  std::deque<Block> queue_;             // handed out and not yet taken back, in entry order
  std::vector<std::vector<uint8_t>> spare_;
  size_t nextEntry_ = 0;
  uint32_t nextBlock_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Writes one file entry from its blocks. False when the file had to be left out; the
// output then ends where the entry would have begun.
bool WriteFileEntry(const Entry& e, const EntryPlan& plan, Pipeline& pipeline, Output& out, EntryRecord& r) {
  r.method = plan.method;
  r.zip64Sizes = plan.zip64Local;
  r.offset = out.Position();
  bool failed = false;
  for (uint32_t k = 0; k < plan.blocks; ++k) {
    Block b = pipeline.Take();
    if (failed || b.failed) {
      failed = true;
      continue;  // the rest of the file's blocks are taken back all the same
    }
    r.crc = k == 0 ? b.crc : static_cast<uint32_t>(crc32_combine(r.crc, b.crc, BlockLength(e, k)));
    r.compressedSize += b.bytes.size();
    if (k == 0) {
      // A one-block file has its final header at once; a larger one gets it afterwards.
      out.Append(LocalHeader(e, r));
    }
    out.Append(b.bytes.data(), b.bytes.size());
    pipeline.Recycle(std::move(b.bytes));
  }
  if (!failed && !plan.zip64Local && r.compressedSize >= kMax32) failed = true;  // beyond the worst case
  if (failed) {
    out.CutBack(r.offset);
    return false;
  }
  if (plan.blocks > 1) out.Rewrite(r.offset, LocalHeader(e, r));
  return true;
}

}  // namespace

bool MemorySink::Append(const void* data, size_t size) {
  bytes_.append(static_cast<const char*>(data), size);
  return true;
}

bool MemorySink::Rewrite(uint64_t offset, const void* data, size_t size) {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
  std::memcpy(bytes_.data() + offset, data, size);
  return true;
}

bool MemorySink::CutBack(uint64_t size) {
  if (size > bytes_.size()) return false;
  bytes_.resize(static_cast<size_t>(size));
  return true;
}

bool IsStoredByName(std::string_view name) {
  static constexpr std::string_view kStoredExtensions[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(std::begin(kStoredExtensions), std::end(kStoredExtensions), ext) != std::end(kStoredExtensions);
}

WriteOutcome WriteArchive(EntrySource& source, ArchiveSink& sink, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<Entry>& entries = source.Entries();
  std::vector<EntryPlan> plans;
  plans.reserve(entries.size());
  for (const Entry& e : entries) plans.push_back(PlanEntry(e));

  WriteOutcome outcome;
  Output out(sink);
  std::vector<EntryRecord> records;
  {
    Pipeline pipeline(source, plans, threads);
    for (size_t i = 0; i < entries.size() && out.ok(); ++i) {
      const Entry& e = entries[i];
      EntryRecord r;
      r.entry = i;
      if (plans[i].leftOut) {
        ++outcome.leftOut;  // no header of it at all, local or central
        continue;
      }
      if (e.isFolder) {
        r.offset = out.Position();
        out.Append(LocalHeader(e, r));
      } else if (!WriteFileEntry(e, plans[i], pipeline, out, r)) {
        ++outcome.leftOut;
        continue;
      }
      records.push_back(r);
    }
    if (!out.ok()) return outcome;  // the pipeline stops its workers as it goes
  }

  uint64_t directoryOffset = out.Position();
  std::string directory;
  for (const EntryRecord& r : records) {
    AppendCentralHeader(directory, entries[r.entry], r);
    if (directory.size() >= kOutputBuffer) {
      out.Append(directory);
      directory.clear();
    }
  }
  out.Append(directory);
  std::string end;
  AppendEnd(end, records.size(), directoryOffset, out.Position() - directoryOffset);
  out.Append(end);
  out.Flush();
  outcome.complete = out.ok();
  return outcome;
}

}  // namespace zip
