#include "platform/zip_writer.h"

#include <libdeflate.h>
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
constexpr uint32_t kMax32 = 0xFFFFFFFFu;         // also the "look in the ZIP64 field" mark
constexpr uint16_t kMax16 = 0xFFFFu;
constexpr int kLevel = 8;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Info-ZIP's mark for levels 8 and 9 in the general purpose flags.
constexpr uint16_t kMaximumCompressionFlag = 0x0002;
constexpr size_t kOutputBuffer = 1 << 20;
// What of a file's first block both engines deflate to choose between them.
constexpr uint32_t kSampleSize = 64 * 1024;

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
  uint32_t blocks = 0;  // 0 for a folder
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

// One raw Deflate stream per worker in zlib, reset for every block; each block is primed
// with the 32 KiB before it.
class ZlibDeflater {
 public:
  ZlibDeflater() { ready_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~ZlibDeflater() {
    if (ready_) deflateEnd(&z_);
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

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

// Data in stored Deflate blocks (at most 65,535 bytes each); with `last`, the final one
// ends the stream. Always ends on a byte boundary, so the next block can follow.
void AppendStoredBlocks(const uint8_t* data, uint32_t length, bool last, std::vector<uint8_t>& out) {
  uint32_t done = 0;
  do {
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kMax16, length - done));
    bool final = last && done + n == length;
    uint8_t header[5] = {static_cast<uint8_t>(final ? 1 : 0), static_cast<uint8_t>(n & 0xFF),
                         static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n & 0xFF),
                         static_cast<uint8_t>((~n >> 8) & 0xFF)};
    out.insert(out.end(), header, header + 5);
    out.insert(out.end(), data + done, data + done + n);
    done += n;
  } while (done < length);
}

// Turns a complete raw Deflate stream into one that does not end: the final-block bit of
// its last block is cleared and an empty stored block brings it to a byte boundary (the
// bytes of zlib's sync flush), so that the next part of the file follows it directly.
// zlib's inflate with Z_BLOCK stops at every block boundary and tells where the next
// block's header begins.
class StreamJoiner {
 public:
  StreamJoiner() { ready_ = inflateInit2(&z_, -15) == Z_OK; }
  ~StreamJoiner() {
    if (ready_) inflateEnd(&z_);
  }
  StreamJoiner(const StreamJoiner&) = delete;
  StreamJoiner& operator=(const StreamJoiner&) = delete;

  bool OpenEnd(std::vector<uint8_t>& stream) {
    if (!ready_ || stream.empty() || inflateReset(&z_) != Z_OK) return false;
    size_t headerByte = 0;  // where the final-block bit of the block being read lies
    uint8_t headerBit = 1;
    z_.next_in = stream.data();
    z_.avail_in = static_cast<uInt>(stream.size());
    int unused = 0;  // bits after the end of the final block, in the stream's last byte
    for (;;) {
      z_.next_out = scratch_;
      z_.avail_out = sizeof scratch_;
      // Stops after every block, before anything of the next; after the final block too,
      // while it still tells how many bits of the last byte are left.
      if (inflate(&z_, Z_BLOCK) != Z_OK) return false;  // broken, or no end before the bytes run out
      if (!(z_.data_type & 128)) continue;
      unused = z_.data_type & 7;
      if (z_.data_type & 64) break;  // the final block has ended
      // The next header starts in the last byte taken, or in the one after it.
      size_t taken = stream.size() - z_.avail_in;
      headerByte = unused ? taken - 1 : taken;
      headerBit = static_cast<uint8_t>(unused ? 0x100 >> unused : 1);
    }
    if (z_.avail_in != 0 || headerByte >= stream.size()) return false;
    stream[headerByte] &= static_cast<uint8_t>(~headerBit);
    stream.back() &= static_cast<uint8_t>((0x100 >> unused) - 1);  // the bits after the end are zero
    if (unused < 3) stream.push_back(0);                           // no room left for a stored block's 3 header bits
    static const uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), kEmptyStored, kEmptyStored + 4);
    return true;
  }

 private:
  z_stream z_{};
  uint8_t scratch_[64 * 1024];
  bool ready_ = false;
};

// libdeflate, one compressor per worker; every block on its own, the blocks of a file
// joined into one Deflate stream. A block that does not shrink is stored inside the stream;
// a quick first pass spots most such data before the slow one is spent on it.
class Deflater {
 public:
  Deflater() : quick_(libdeflate_alloc_compressor(kQuickLevel)), full_(libdeflate_alloc_compressor(kLevel)) {}
  ~Deflater() {
    if (quick_) libdeflate_free_compressor(quick_);
    if (full_) libdeflate_free_compressor(full_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `stored`, when given, tells whether the block went in as stored blocks.
  bool Compress(const uint8_t* data, uint32_t length, bool last, std::vector<uint8_t>& out, bool* stored = nullptr) {
    if (!quick_ || !full_) return false;
    if (stored) *stored = false;
    out.resize(libdeflate_deflate_compress_bound(full_, length) + 16);
    size_t size = 0;
    if (!LooksIncompressible(data, length, out))
      size = libdeflate_deflate_compress(full_, data, length, out.data(), length);
    if (size == 0 && length > 0) {  // did not shrink
      out.clear();
      AppendStoredBlocks(data, length, last, out);
      if (stored) *stored = true;
      return true;
    }
    if (size == 0) size = libdeflate_deflate_compress(full_, data, length, out.data(), out.size());
    if (size == 0) return false;
    out.resize(size);
    return last || joiner_.OpenEnd(out);
  }

 private:
  static constexpr int kQuickLevel = 1;

  // True when even the quick pass leaves the data at 99% of its size or more.
  bool LooksIncompressible(const uint8_t* data, uint32_t length, std::vector<uint8_t>& scratch) {
    if (length < 4096) return false;
    size_t limit = length - length / 100;
    return libdeflate_deflate_compress(quick_, data, length, scratch.data(), limit) == 0;
  }

  libdeflate_compressor* quick_;
  libdeflate_compressor* full_;
  StreamJoiner joiner_;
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

// Which Deflate packs a file's blocks after its first.
enum class Verdict { kUndecided, kLibdeflate, kZlib };

// An entry as listed, shared by the blocks of its file while they are in flight.
struct ListedEntry {
  Entry entry;
  EntryPlan plan;
  std::atomic<bool> failed{false};
  // Set by the first block; the others wait for it.
  std::atomic<Verdict> verdict{Verdict::kUndecided};
};

// One step of the archive in entry order: a folder or an entry left out (nothing to do), or
// one block of a file.
struct Block {
  std::shared_ptr<ListedEntry> listed;
  uint32_t index = 0;
  std::vector<uint8_t> bytes;  // as they go into the archive
  uint32_t crc = 0;
  uint32_t cost = 0;  // what it counts against the window
  bool failed = false;
  bool done = false;
};

// What the smallest step counts against the window: many small files may be out at once,
// and the workers need not wait for the writer after every one of them.
constexpr uint32_t kStepCost = 4096;
// A block this large gets a spare buffer; smaller ones get buffers of their own size, so
// that the many small steps out at once never hold large buffers.
constexpr uint32_t kLargeBlock = kBlockSize / 2;
// At most this many entries go from the lister to the workers at once.
constexpr size_t kListBatch = 64;

// Workers list the entries and take the blocks of the files in entry order and deflate
// them; the writer takes them back in the same order. At most `window_` blocks' worth of
// data is out at once, which bounds the memory and lets the workers run ahead of the
// slowest block. With no
// worker at all, the writer's own thread fills each block as it takes it.
class Pipeline {
 public:
  Pipeline(EntrySource& source, const WriteOptions& options)
      : source_(source),
        engine_(options.engine),
        threads_(ThreadCount(options)),
        window_(2 * size_t{threads_} + 2),
        budget_(window_ * kBlockSize) {
    StartWorkers(options);
  }
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stopping_ = true;
    }
    spaceFreed_.notify_all();
    verdictMade_.notify_all();
    listedAhead_.notify_all();
    aheadTaken_.notify_all();
    for (std::thread& t : workers_) t.join();
    if (lister_.joinable()) lister_.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The next block in entry order once it is done; false after the last entry.
  bool Take(Block& out) {
    std::unique_lock<std::mutex> lock(lock_);
    if (workers_.empty()) {
      if (queue_.empty()) {
        Block* b = Claim(lock);
        if (!b) return false;
        if (!b->done) {
          lock.unlock();
          Process(*b, Own());
          lock.lock();
          b->done = true;
        }
      }
    } else {
      blockDone_.wait(lock, [this] { return (!queue_.empty() && queue_.front().done) || (queue_.empty() && listed_); });
      if (queue_.empty()) return false;
    }
    out = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ -= out.cost;
    lock.unlock();
    spaceFreed_.notify_one();
    return true;
  }

  // Hands a block's buffer back for a later block: fresh large buffers cost a page fault
  // per page, every time.
  void Recycle(std::vector<uint8_t>&& bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    if (bytes.capacity() >= kLargeBlock && spare_.size() < window_) spare_.push_back(std::move(bytes));
  }

  // True when listing the entries failed part way: the archive would lack the rest.
  bool ListingFailed() {
    std::lock_guard<std::mutex> lock(lock_);
    return listingFailed_;
  }

 private:
  // What one thread needs to deflate blocks.
  struct Tools {
    explicit Tools(DeflateEngine engine) : zlib(std::make_unique<ZlibDeflater>()) {
      if (engine == DeflateEngine::kLibdeflate) deflater = std::make_unique<Deflater>();
    }
    std::unique_ptr<Deflater> deflater;  // only with libdeflate as the engine
    std::unique_ptr<ZlibDeflater> zlib;
    std::vector<uint8_t> input = std::vector<uint8_t>(kDictionarySize + kBlockSize);
    std::vector<uint8_t> libdeflateTrial, zlibTrial;  // a first block or its sample, as each engine packs it
  };

  static unsigned ThreadCount(const WriteOptions& options) {
    return options.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.threads;
  }

  // The lister first: with it, the workers never wait for a folder listing under the lock.
  void StartWorkers(const WriteOptions& options) {
    try {
      std::function<void()> list = [this] { List(); };
      lister_ = options.startThread ? options.startThread(std::move(list)) : std::thread(std::move(list));
      listerRunning_ = true;
      workers_.reserve(threads_);
      for (unsigned i = 0; i < threads_; ++i) {
        std::function<void()> work = [this] { Work(); };
        workers_.push_back(options.startThread ? options.startThread(std::move(work)) : std::thread(std::move(work)));
      }
    } catch (...) {
      // A 32-bit process short of address space may refuse a thread: fewer do the same work.
    }
  }

  Tools& Own() {
    if (!own_) own_ = std::make_unique<Tools>(engine_);
    return *own_;
  }

  // Lister thread: lists the entries ahead of the workers, a bounded number at a time, so
  // that opening, reading and deflating many small files goes on while the next folder is
  // being listed. While the workers have entries in hand it hands its entries over in
  // batches, which spares the threads a lock and a wake-up per tiny file.
  void List() {
    std::vector<std::shared_ptr<ListedEntry>> batch;
    uint64_t batchBytes = 0;
    for (;;) {
      auto next = std::make_shared<ListedEntry>();
      bool more = false;
      bool failed = false;
      try {
        more = source_.Next(next->entry);
        if (more) next->plan = PlanEntry(next->entry);
      } catch (...) {
        more = false;
        failed = true;
      }
      if (!more) {
        std::unique_lock<std::mutex> lock(lock_);
        if (!HandOver(batch, lock)) return;
        sourceEnded_ = true;
        listingFailed_ = listingFailed_ || failed;
        lock.unlock();
        listedAhead_.notify_all();
        return;
      }
      batchBytes += next->entry.size;
      batch.push_back(std::move(next));
      size_t ahead = aheadCount_.load(std::memory_order_relaxed);
      bool workersDry = ahead == 0;
      bool full = batch.size() >= kListBatch || batchBytes >= kBlockSize || ahead + batch.size() >= kEntriesListedAhead;
      if (!workersDry && !full) continue;
      size_t handed = batch.size();
      std::unique_lock<std::mutex> lock(lock_);
      if (!HandOver(batch, lock)) return;
      lock.unlock();
      // One waiting worker per entry handed over: waking all of them for one would only
      // have them fight for the lock.
      for (size_t i = 0; i < std::min<size_t>(handed, threads_); ++i) listedAhead_.notify_one();
      batchBytes = 0;
    }
  }

  // Moves the lister's batch to the entries ahead, once there is room for it: when there is
  // none, it waits until the workers have taken half of them. False once the pipeline stops.
  bool HandOver(std::vector<std::shared_ptr<ListedEntry>>& batch, std::unique_lock<std::mutex>& lock) {
    if (ahead_.size() + batch.size() > kEntriesListedAhead)
      aheadTaken_.wait(lock, [this] { return stopping_ || ahead_.size() <= kEntriesListedAhead / 2; });
    if (stopping_) return false;
    for (std::shared_ptr<ListedEntry>& listed : batch) ahead_.push_back(std::move(listed));
    batch.clear();
    aheadCount_.store(ahead_.size(), std::memory_order_relaxed);
    return true;
  }

  // The next entry in order: the lister's oldest, or listed here when no lister runs. Null
  // at the end. Called under the lock.
  std::shared_ptr<ListedEntry> NextListed() {
    if (listerRunning_) {
      if (ahead_.empty()) return nullptr;  // the caller waits for the lister: only its end is left
      std::shared_ptr<ListedEntry> next = std::move(ahead_.front());
      ahead_.pop_front();
      aheadCount_.store(ahead_.size(), std::memory_order_relaxed);
      if (ahead_.size() == kEntriesListedAhead / 2) aheadTaken_.notify_one();  // the lister may wait for this
      return next;
    }
    auto next = std::make_shared<ListedEntry>();
    try {
      if (!source_.Next(next->entry)) return nullptr;
    } catch (...) {
      listingFailed_ = true;
      return nullptr;
    }
    next->plan = PlanEntry(next->entry);
    return next;
  }

  // Hands out the next block, taking the next entry when the current file has no block left;
  // null at the end. Entries with nothing to read take their place in the queue done. Called
  // under the lock, which it may let go while it waits for the lister: the state is looked at
  // afresh after every wait.
  Block* Claim(std::unique_lock<std::mutex>& lock) {
    while (!current_ || nextBlock_ == current_->plan.blocks) {
      current_.reset();
      if (listed_) return nullptr;
      if (listerRunning_ && ahead_.empty() && !sourceEnded_ && !stopping_) {
        listedAhead_.wait(lock);
        continue;
      }
      std::shared_ptr<ListedEntry> next = NextListed();
      if (!next) {
        listed_ = true;
        return nullptr;
      }
      current_ = std::move(next);
      nextBlock_ = 0;
      break;  // even with no block: it takes its place in the queue
    }
    queue_.emplace_back();
    Block* b = &queue_.back();  // a deque keeps its elements in place when others are added
    b->listed = current_;
    b->cost = kStepCost;
    inFlight_ += b->cost;
    if (current_->plan.blocks == 0) {
      b->done = true;
      nextBlock_ = 0;
      current_.reset();
      return b;
    }
    uint32_t length = BlockLength(current_->entry, nextBlock_);
    if (length > kStepCost) {
      inFlight_ += length - kStepCost;
      b->cost = length;
    }
    if (length >= kLargeBlock && !spare_.empty()) {
      b->bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    b->index = nextBlock_++;
    return b;
  }

  void Work() {
    std::unique_ptr<Tools> tools;
    try {
      tools = std::make_unique<Tools>(engine_);
    } catch (...) {
    }
    for (;;) {
      Block* b = nullptr;
      {
        std::unique_lock<std::mutex> lock(lock_);
        spaceFreed_.wait(lock, [this] { return stopping_ || listed_ || inFlight_ < budget_; });
        if (stopping_) return;
        b = Claim(lock);
        if (!b) {
          lock.unlock();
          blockDone_.notify_all();  // the writer may wait for an end that has come
          return;
        }
        if (b->done) {
          lock.unlock();
          blockDone_.notify_one();
          continue;
        }
      }
      if (tools) {
        Process(*b, *tools);
      } else {
        b->failed = true;
        b->listed->failed = true;
      }
      bool first = b->index == 0;  // once done, the block is the writer's
      {
        std::lock_guard<std::mutex> lock(lock_);
        b->done = true;
      }
      blockDone_.notify_one();
      if (first) verdictMade_.notify_all();
    }
  }

  // The verdict of the file's first block, once it is there; kUndecided when that block
  // failed or the pipeline stops.
  Verdict AwaitVerdict(const ListedEntry& listed) {
    std::unique_lock<std::mutex> lock(lock_);
    verdictMade_.wait(lock, [&] { return listed.verdict != Verdict::kUndecided || listed.failed || stopping_; });
    return listed.verdict;
  }

  // Reads and deflates one block outside the lock; the caller marks it done under the lock.
  void Process(Block& b, Tools& tools) {
    try {
      b.failed = !Fill(b, tools);
    } catch (...) {
      b.failed = true;
    }
    if (b.failed) b.listed->failed = true;
  }

  // Deflates a block primed with the 32 KiB before it.
  bool FillPrimed(Block& b, Tools& tools, FileBytes& file, uint64_t start, uint32_t length, bool last) {
    std::vector<uint8_t>& input = tools.input;
    uint32_t dictionary = static_cast<uint32_t>(std::min<uint64_t>(kDictionarySize, start));
    if (!ReadFully(file, start - dictionary, input.data(), size_t{dictionary} + length)) return false;
    b.crc = static_cast<uint32_t>(crc32(0, input.data() + dictionary, length));
    return tools.zlib->Compress(input.data(), dictionary, length, last, b.bytes);
  }

  // Reads a block into the thread's input buffer and takes its CRC.
  static bool ReadBlock(Block& b, Tools& tools, FileBytes& file, uint64_t start, uint32_t length) {
    if (!ReadFully(file, start, tools.input.data(), length)) return false;
    b.crc = static_cast<uint32_t>(crc32(0, tools.input.data(), length));
    return true;
  }

  // Deflates a block on its own with libdeflate.
  bool FillIndependent(Block& b, Tools& tools, FileBytes& file, uint64_t start, uint32_t length, bool last) {
    if (!ReadBlock(b, tools, file, start, length)) return false;
    return tools.deflater->Compress(tools.input.data(), length, last, b.bytes);
  }

  // A file's first block decides which engine deflates the file: both deflate its first
  // 64 KiB (the whole block when it is no longer) and the smaller wins; ties, and data that
  // does not shrink, go to libdeflate, the faster. The verdict is made known before the rest
  // of the block is deflated, so the file's other blocks wait for it only briefly. A block
  // no longer than the sample goes in as the winner deflated it.
  bool FillFirst(Block& b, Tools& tools, FileBytes& file, uint32_t length, bool last) {
    if (!ReadBlock(b, tools, file, 0, length)) return false;
    const std::vector<uint8_t>& input = tools.input;
    uint32_t sample = std::min(length, kSampleSize);
    bool whole = sample == length;
    bool sampleLast = whole ? last : true;  // a sample is only measured, never joined
    std::vector<uint8_t>& libdeflates = whole ? b.bytes : tools.libdeflateTrial;
    bool stored = false;
    if (!tools.deflater->Compress(input.data(), sample, sampleLast, libdeflates, &stored)) return false;
    Verdict verdict = Verdict::kLibdeflate;
    if (!stored) {
      if (!tools.zlib->Compress(input.data(), 0, sample, sampleLast, tools.zlibTrial)) return false;
      if (tools.zlibTrial.size() < libdeflates.size()) verdict = Verdict::kZlib;
    }
    Announce(*b.listed, verdict);
    if (whole) {
      if (verdict == Verdict::kZlib) b.bytes.swap(tools.zlibTrial);
      return true;
    }
    if (verdict == Verdict::kZlib) return tools.zlib->Compress(input.data(), 0, length, last, b.bytes);
    return tools.deflater->Compress(input.data(), length, last, b.bytes);
  }

  void Announce(ListedEntry& listed, Verdict verdict) {
    listed.verdict = verdict;
    { std::lock_guard<std::mutex> lock(lock_); }  // a waiter tests the verdict under the lock
    verdictMade_.notify_all();
  }

  bool Fill(Block& b, Tools& tools) {
    ListedEntry& listed = *b.listed;
    const Entry& e = listed.entry;
    const EntryPlan& plan = listed.plan;
    bool deflated = plan.method != kStored;
    Verdict verdict = Verdict::kLibdeflate;
    if (deflated && tools.deflater && b.index > 0) verdict = AwaitVerdict(listed);
    if (listed.failed || verdict == Verdict::kUndecided) return false;  // an earlier block of the file failed
    std::unique_ptr<FileBytes> file = source_.Open(e);
    if (!file) return false;
    uint64_t start = uint64_t{b.index} * kBlockSize;
    uint32_t length = BlockLength(e, b.index);
    if (!deflated) {
      b.bytes.resize(length);
      if (!ReadFully(*file, start, b.bytes.data(), length)) return false;
      b.crc = static_cast<uint32_t>(crc32(0, b.bytes.data(), length));
      return true;
    }
    bool last = b.index + 1 == plan.blocks;
    if (!tools.deflater || verdict == Verdict::kZlib) return FillPrimed(b, tools, *file, start, length, last);
    if (b.index == 0) return FillFirst(b, tools, *file, length, last);
    return FillIndependent(b, tools, *file, start, length, last);
  }

  EntrySource& source_;
  const DeflateEngine engine_;
  const unsigned threads_;
  const size_t window_;    // in blocks
  const uint64_t budget_;  // the same in bytes
  uint64_t inFlight_ = 0;  // the cost of the steps in the queue

  std::mutex lock_;
  std::condition_variable spaceFreed_;   // workers wait for room in the window
  std::condition_variable blockDone_;    // the writer waits for the oldest block
  std::condition_variable verdictMade_;  // a file's later blocks wait for its first
  std::deque<Block> queue_;              // handed out and not yet taken back, in entry order
  std::vector<std::vector<uint8_t>> spare_;
  std::shared_ptr<ListedEntry> current_;  // the file whose blocks are being handed out
  uint32_t nextBlock_ = 0;
  bool listed_ = false;  // the source has no entry left
  bool listingFailed_ = false;
  bool stopping_ = false;
  std::deque<std::shared_ptr<ListedEntry>> ahead_;  // listed, not yet handed out
  std::atomic<size_t> aheadCount_{0};               // its size, for the lister to look at unlocked
  bool listerRunning_ = false;
  bool sourceEnded_ = false;             // the lister has listed the last entry
  std::condition_variable listedAhead_;  // workers wait for the lister
  std::condition_variable aheadTaken_;   // the lister waits for room
  std::thread lister_;
  std::unique_ptr<Tools> own_;  // the writer's thread's, when no worker could be started
  std::vector<std::thread> workers_;
};

// The central directory as it grows, in pieces of a fixed size: a doubling buffer would
// briefly hold twice a large directory.
class Directory {
 public:
  void Add(const Entry& e, const EntryRecord& r) {
    header_.clear();
    AppendCentralHeader(header_, e, r);
    if (pieces_.empty() || pieces_.back().size() + header_.size() > kOutputBuffer) {
      pieces_.emplace_back();
      pieces_.back().reserve(std::max(kOutputBuffer, header_.size()));
    }
    pieces_.back() += header_;
    size_ += header_.size();
    ++count_;
  }
  uint64_t count() const { return count_; }
  uint64_t size() const { return size_; }
  void WriteTo(Output& out) {
    for (std::string& piece : pieces_) {
      out.Append(piece);
      std::string().swap(piece);
    }
  }

 private:
  std::vector<std::string> pieces_;
  std::string header_;
  uint64_t size_ = 0;
  uint64_t count_ = 0;
};

enum class FileResult { kWritten, kLeftOut, kStopped };

bool StopRequested(const WriteOptions& options) { return options.stopRequested && options.stopRequested(); }

// Writes one file entry from its blocks, the first already taken. Unless written, the
// output ends where the entry would have begun.
FileResult WriteFileEntry(Block& first, Pipeline& pipeline, Output& out, EntryRecord& r, const WriteOptions& options) {
  const ListedEntry& listed = *first.listed;
  const Entry& e = listed.entry;
  const EntryPlan& plan = listed.plan;
  r.method = plan.method;
  r.zip64Sizes = plan.zip64Local;
  r.offset = out.Position();
  bool failed = false;
  Block b = std::move(first);
  for (uint32_t k = 0; k < plan.blocks; ++k) {
    if (k > 0) {
      if (StopRequested(options)) {
        out.CutBack(r.offset);
        return FileResult::kStopped;
      }
      if (!pipeline.Take(b)) failed = true;  // cannot happen: the file's blocks are listed
    }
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
    return FileResult::kLeftOut;
  }
  if (plan.blocks > 1) out.Rewrite(r.offset, LocalHeader(e, r));
  return FileResult::kWritten;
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

WriteOutcome WriteArchive(EntrySource& source, ArchiveSink& sink, const WriteOptions& options) {
  WriteOutcome outcome;
  Output out(sink);
  Directory directory;
  {
    Pipeline pipeline(source, options);
    Block b;
    while (out.ok()) {
      if (StopRequested(options)) {
        outcome.stopped = true;
        return outcome;  // the pipeline stops its workers as it goes
      }
      if (!pipeline.Take(b)) break;
      const Entry& e = b.listed->entry;
      if (b.listed->plan.leftOut) {
        ++outcome.leftOut;  // no header of it at all, local or central
        continue;
      }
      EntryRecord r;
      if (e.isFolder) {
        r.offset = out.Position();
        out.Append(LocalHeader(e, r));
      } else {
        std::shared_ptr<ListedEntry> listed = b.listed;  // the entry outlives the blocks
        FileResult result = WriteFileEntry(b, pipeline, out, r, options);
        if (result == FileResult::kStopped) {
          outcome.stopped = true;
          return outcome;
        }
        if (result == FileResult::kLeftOut) {
          ++outcome.leftOut;
          continue;
        }
        directory.Add(listed->entry, r);
        continue;
      }
      directory.Add(e, r);
    }
    if (!out.ok() || pipeline.ListingFailed()) return outcome;
  }

  uint64_t directoryOffset = out.Position();
  uint64_t directorySize = directory.size();
  uint64_t count = directory.count();
  directory.WriteTo(out);
  std::string end;
  AppendEnd(end, count, directoryOffset, directorySize);
  out.Append(end);
  out.Flush();
  outcome.complete = out.ok();
  return outcome;
}

}  // namespace zip
