// The ZIP archive writer: PKWARE's container around Deflate, written in the caller's entry
// order, with ZIP64 records wherever a size, an offset or the entry count outgrows the
// classic fields.
//
// Files are deflated on several threads at once and a large file is cut into blocks of a
// fixed size that are deflated at the same time (by libdeflate, each on its own, joined into
// one Deflate stream per file). Block boundaries never depend on the number of threads, so
// neither do the archive's bytes. Memory stays bounded whatever the tree: only a few blocks
// per thread are held at any time, the entries are asked for as the writing goes, and of a
// written entry only its central header is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zip {

// One entry as the caller wants it stored.
struct Entry {
  std::string name;  // relative, '/' between parts; a folder's name ends in '/'
  bool isFolder = false;
  uint64_t size = 0;  // a file's byte count: exactly this many bytes are stored
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint8_t dosAttributes = 0;
  std::string location;  // where the source finds the file, in the source's own terms
};

// The bytes of one opened file, read at any offset.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  // Up to `size` bytes from `offset`; the count read (0 at the end), or -1 on an error.
  virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

// What goes into an archive: the entries one after another, and a way to read each file.
// The entries are asked for as the writing goes, so a large tree is never listed whole.
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // The next entry in archive order into `entry`; false after the last. Never called from
  // two threads at once, though not always from the same one.
  virtual bool Next(Entry& entry) = 0;
  // Opens the file of an entry given by Next; null when it cannot be opened. Called from
  // several threads at once, and for a large file once per block.
  virtual std::unique_ptr<FileBytes> Open(const Entry& entry) = 0;
};

// Where the archive goes. Bytes are appended at the end; headers already written are
// rewritten in place, and the end is cut back when an entry has to be dropped.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  virtual bool Append(const void* data, size_t size) = 0;
  virtual bool Rewrite(uint64_t offset, const void* data, size_t size) = 0;
  // Drops every byte from `size` on; later appends continue there.
  virtual bool CutBack(uint64_t size) = 0;
};

// An archive in a file written at named offsets: keeps the end, so that appending,
// rewriting a header and cutting back need only the two file calls below.
class PositionedFileSink : public ArchiveSink {
 public:
  bool Append(const void* data, size_t size) override {
    bool done = WriteAll(end_, data, size);
    end_ += size;
    return done;
  }
  bool Rewrite(uint64_t offset, const void* data, size_t size) override { return WriteAll(offset, data, size); }
  bool CutBack(uint64_t size) override {
    end_ = size;
    return Truncate(size);
  }

 protected:
  // Writes up to `size` bytes at `offset`; the count written, 0 or less on a failure.
  virtual int64_t WriteAt(uint64_t offset, const void* data, size_t size) = 0;
  // Sets the file's length.
  virtual bool Truncate(uint64_t size) = 0;

 private:
  bool WriteAll(uint64_t offset, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      int64_t n = WriteAt(offset, p, size);
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  uint64_t end_ = 0;
};

// An archive in memory.
class MemorySink : public ArchiveSink {
 public:
  bool Append(const void* data, size_t size) override;
  bool Rewrite(uint64_t offset, const void* data, size_t size) override;
  bool CutBack(uint64_t size) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct WriteOutcome {
  bool complete = false;  // the whole archive reached the sink
  bool stopped = false;   // the stop test asked for an end before the archive was complete
  size_t leftOut = 0;     // entries left out: files that could not be read, names too long
};

// Large files are cut into blocks of this size, whatever the number of threads.
inline constexpr uint32_t kBlockSize = 512 * 1024;
// How many entries the listing may be ahead of the blocks handed out.
inline constexpr size_t kEntriesListedAhead = 512;

// Which Deflate does the work. kLibdeflate: libdeflate, each block on its own and the blocks
// joined into one stream, except in a file whose first block zlib packs smaller (short fixed
// records, small text files): that file is deflated by zlib. kZlib: zlib alone, each block
// primed with the 32 KiB before it (kept to compare with).
enum class DeflateEngine { kLibdeflate, kZlib };

struct WriteOptions {
  unsigned threads = 0;  // compression threads; 0: one per core
  DeflateEngine engine = DeflateEngine::kLibdeflate;
  // Asked between entries and between the blocks of a file; true ends the write at once,
  // incomplete. Only ever called on the writing thread.
  std::function<bool()> stopRequested;
  // Starts one compression thread; it throws when none can be started, and the writer then
  // goes on with the threads it has, down to the calling thread alone. Unset: std::thread.
  std::function<std::thread(std::function<void()>)> startThread;
};

// Writes the archive of every entry of the source to the sink. A file that cannot be
// opened or read to its full size is left out whole.
WriteOutcome WriteArchive(EntrySource& source, ArchiveSink& sink, const WriteOptions& options);
inline WriteOutcome WriteArchive(EntrySource& source, ArchiveSink& sink, unsigned threads = 0) {
  WriteOptions options;
  options.threads = threads;
  return WriteArchive(source, sink, options);
}

// True for the names stored without compression: ".Z", ".zip", ".zoo", ".arc", ".lzh",
// ".arj", ".gz" and ".tgz" from the last '.', letter case ignored.
bool IsStoredByName(std::string_view name);

}  // namespace zip
