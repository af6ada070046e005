// The ZIP writer, read back by a small reader of this harness with zlib's inflate: every
// header field, offset, CRC, size and byte of every entry kept, and every entry that
// cannot be stored left out whole.
//
// Input: one options byte (bit 0: two compression threads instead of the calling thread
// alone, as when no thread can be started, for up to 600 entries, as each entry is handed
// between the threads; bit 1: zlib instead of libdeflate), then groups of entries:
//   kind     bit 0 folder, bit 1 cannot be opened, bit 2 shorter than it claims; the bits
//            above, when 29, 30 or 31, lift one of the limits below from 8 entries, 300
//            name bytes or 1 KiB of content
//   varint   how many more entries of this group: up to 65,540 folders in all, or 600 files
//            (every file goes through the compression threads, folders do not)
//   varint   name length (up to 70,000), then a pattern: length byte and bytes, repeated
//   varint   size (up to 1.2 MB, so more than two blocks), then a content pattern
// Most inputs stay small and quick that way; each large case is one value of five bits away.
//   u16 time, u16 date, u8 attributes
// Varints are little-endian base 128.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "fuzz_check.h"
#include "platform/zip_writer.h"

namespace {

constexpr size_t kMaxEntries = 65540;
constexpr size_t kMaxName = 70000;
constexpr uint64_t kMaxSize = 1200000;
// What one input may ask of the writer in all: name bytes, and bytes read and compressed.
constexpr size_t kMaxNameBytes = 2 << 20;
constexpr uint64_t kMaxContentBytes = 3 << 19;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint64_t Varint(uint64_t limit) {
    uint64_t v = 0;
    for (int shift = 0; shift < 63; shift += 7) {
      const uint8_t b = Byte();
      v |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) break;
    }
    return std::min(v, limit);
  }
  std::string Pattern() {
    const size_t n = Byte();
    std::string p;
    for (size_t i = 0; i < n && !empty(); ++i) p.push_back(static_cast<char>(Byte()));
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The pattern repeated to `length` bytes; with `vary`, each round is the pattern with its
// round number added, so that a long content is not all alike for Deflate.
std::string Repeat(const std::string& pattern, uint64_t length, char fallback, bool vary) {
  const std::string p = pattern.empty() ? std::string(1, fallback) : pattern;
  std::string out;
  out.reserve(length);
  std::string round = p;
  for (uint8_t k = 0; out.size() < length; ++k) {
    if (vary)
      for (size_t i = 0; i < p.size(); ++i) round[i] = static_cast<char>(p[i] + k);
    out.append(round, 0, std::min<size_t>(round.size(), length - out.size()));
  }
  return out;
}

struct Case {
  std::vector<zip::Entry> entries;
  std::vector<size_t> content;  // per entry, into contents
  std::vector<std::string> contents;
  std::vector<uint8_t> kind;
  zip::WriteOptions options;
};

Case Decode(Input& in) {
  Case c;
  const uint8_t options = in.Byte();
  c.options.threads = 2;
  c.options.engine = (options & 2) ? zip::DeflateEngine::kZlib : zip::DeflateEngine::kLibdeflate;
  size_t nameBytes = 0;
  uint64_t contentBytes = 0;
  while (!in.empty() && c.entries.size() < kMaxEntries) {
    const uint8_t kind = in.Byte();
    zip::Entry e;
    e.isFolder = (kind & 1) != 0;
    const int large = kind >> 3;
    const uint64_t groupLimit = large == 29 ? (e.isFolder ? kMaxEntries : 600) : 7;
    const uint64_t more = std::min<uint64_t>(in.Varint(groupLimit), kMaxEntries - c.entries.size() - 1);
    const uint64_t nameLength =
        std::min<uint64_t>(in.Varint(large == 30 ? kMaxName : 300), (kMaxNameBytes - nameBytes) / (more + 1));
    e.name = Repeat(in.Pattern(), nameLength, 'a', false);
    uint64_t size =
        std::min<uint64_t>(in.Varint(large == 31 ? kMaxSize : 1024), (kMaxContentBytes - contentBytes) / (more + 1));
    const std::string contentPattern = in.Pattern();
    if (e.isFolder) size = 0;
    e.size = size;
    e.dosTime = in.U16();
    e.dosDate = in.U16();
    e.dosAttributes = in.Byte();
    nameBytes += e.name.size() * (more + 1);
    contentBytes += size * (more + 1);
    c.contents.push_back(Repeat(contentPattern, size, 'Z', true));
    for (uint64_t k = 0; k <= more; ++k) {
      c.entries.push_back(e);
      c.content.push_back(c.contents.size() - 1);
      c.kind.push_back(kind);
    }
  }
  if ((options & 1) == 0 || c.entries.size() > 600) {
    c.options.startThread = [](std::function<void()>) -> std::thread {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
  }
  return c;
}

class CaseFile : public zip::FileBytes {
 public:
  CaseFile(const std::string& bytes, uint64_t readable) : bytes_(bytes), readable_(readable) {}
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= readable_) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, readable_ - offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  const std::string& bytes_;
  uint64_t readable_;
};

// Lists the entries one by one, each with its index as its location.
class CaseSource : public zip::EntrySource {
 public:
  explicit CaseSource(const Case& c) : c_(c) {}
  bool Next(zip::Entry& entry) override {
    if (next_ >= c_.entries.size()) return false;
    entry = c_.entries[next_];
    entry.location = std::to_string(next_++);
    return true;
  }
  std::unique_ptr<zip::FileBytes> Open(const zip::Entry& entry) override {
    const size_t index = std::stoul(entry.location);
    FUZZ_CHECK(index < next_ && entry.name == c_.entries[index].name);
    if (c_.kind[index] & 2) return nullptr;
    const std::string& bytes = c_.contents[c_.content[index]];
    const uint64_t size = c_.entries[index].size;
    const uint64_t readable = (c_.kind[index] & 4) && size > 0 ? size - 1 : size;
    return std::make_unique<CaseFile>(bytes, readable);
  }

 private:
  const Case& c_;
  std::atomic<size_t> next_{0};
};

// ---- the reader ----

struct Bytes {
  std::string_view all;
  uint16_t U16(uint64_t at) const {
    FUZZ_CHECK(at + 2 <= all.size());
    return static_cast<uint16_t>(static_cast<uint8_t>(all[at]) | static_cast<uint8_t>(all[at + 1]) << 8);
  }
  uint32_t U32(uint64_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  uint64_t U64(uint64_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
  std::string_view Span(uint64_t at, uint64_t size) const {
    FUZZ_CHECK(at <= all.size() && size <= all.size() - at);
    return all.substr(at, size);
  }
};

bool StoredByName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  for (const char* s : {"z", "zip", "zoo", "arc", "lzh", "arj", "gz", "tgz"})
    if (ext == s) return true;
  return false;
}

std::string Inflate(std::string_view deflated, uint64_t size) {
  std::string out(size + 1, '\0');  // one byte more, so that a longer stream shows
  z_stream z{};
  FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  FUZZ_CHECK(r == Z_STREAM_END && z.avail_in == 0 && z.total_out == size);
  inflateEnd(&z);
  out.resize(size);
  return out;
}

// The ZIP64 extra field: the 64-bit values of the 32-bit fields that hold 0xFFFFFFFF, in
// the order uncompressed size, compressed size, offset.
void ReadZip64(std::string_view extra, uint64_t* fields[], size_t count) {
  FUZZ_CHECK(extra.size() >= 4);
  Bytes x{extra};
  FUZZ_CHECK(x.U16(0) == 0x0001 && x.U16(2) == extra.size() - 4);
  size_t at = 4;
  for (size_t i = 0; i < count; ++i) {
    if (*fields[i] != 0xFFFFFFFFu) continue;
    *fields[i] = x.U64(at);
    at += 8;
  }
  FUZZ_CHECK(at == extra.size());
}

struct Kept {
  const zip::Entry* entry;
  const std::string* content;
};

void CheckArchive(std::string_view archive, const std::vector<Kept>& kept) {
  const Bytes a{archive};
  FUZZ_CHECK(archive.size() >= 22);
  const uint64_t end = archive.size() - 22;
  FUZZ_CHECK(a.U32(end) == 0x06054b50 && a.U16(end + 4) == 0 && a.U16(end + 6) == 0 && a.U16(end + 20) == 0);
  uint64_t count = a.U16(end + 8), directorySize = a.U32(end + 12), directoryOffset = a.U32(end + 16);
  FUZZ_CHECK(a.U16(end + 10) == count);
  uint64_t directoryEnd = end;
  if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    FUZZ_CHECK(end >= 20 + 56);
    const uint64_t locator = end - 20;
    FUZZ_CHECK(a.U32(locator) == 0x07064b50 && a.U32(locator + 4) == 0 && a.U32(locator + 16) == 1);
    const uint64_t record = a.U64(locator + 8);
    FUZZ_CHECK(record == locator - 56 && a.U32(record) == 0x06064b50 && a.U64(record + 4) == 44);
    FUZZ_CHECK(a.U32(record + 16) == 0 && a.U32(record + 20) == 0 && a.U64(record + 24) == a.U64(record + 32));
    count = a.U64(record + 32);
    directorySize = a.U64(record + 40);
    directoryOffset = a.U64(record + 48);
    directoryEnd = record;
  }
  FUZZ_CHECK(count == kept.size());
  FUZZ_CHECK(directoryOffset + directorySize == directoryEnd);

  uint64_t central = directoryOffset, local = 0;
  for (const Kept& k : kept) {
    const zip::Entry& e = *k.entry;
    const uint16_t method = (e.isFolder || StoredByName(e.name)) ? 0 : 8;
    FUZZ_CHECK(a.U32(central) == 0x02014b50);
    const uint16_t needed = a.U16(central + 6);
    FUZZ_CHECK(needed >= (method == 8 || e.isFolder ? 20 : 10));
    FUZZ_CHECK(a.U16(central + 8) == (method == 8 ? 2 : 0) && a.U16(central + 10) == method);
    FUZZ_CHECK(a.U16(central + 12) == e.dosTime && a.U16(central + 14) == e.dosDate);
    const uint32_t crc = a.U32(central + 16);
    uint64_t compressed = a.U32(central + 20), size = a.U32(central + 24), offset = a.U32(central + 42);
    const uint16_t nameLength = a.U16(central + 28), extraLength = a.U16(central + 30);
    FUZZ_CHECK(a.U16(central + 32) == 0 && a.U16(central + 34) == 0 && a.U16(central + 36) == 0);
    FUZZ_CHECK(a.U32(central + 38) == e.dosAttributes);
    FUZZ_CHECK(a.Span(central + 46, nameLength) == e.name);
    if (extraLength > 0) {
      uint64_t* fields[] = {&size, &compressed, &offset};
      ReadZip64(a.Span(central + 46 + nameLength, extraLength), fields, 3);
      FUZZ_CHECK(needed >= 45);
    }
    central += 46 + nameLength + extraLength;

    // The local header lies right after the previous entry's data and says the same.
    FUZZ_CHECK(offset == local && a.U32(local) == 0x04034b50);
    FUZZ_CHECK(a.U16(local + 6) == a.U16(central - 46 - nameLength - extraLength + 8));
    FUZZ_CHECK(a.U16(local + 8) == method && a.U16(local + 10) == e.dosTime && a.U16(local + 12) == e.dosDate);
    FUZZ_CHECK(a.U32(local + 14) == crc);
    uint64_t localCompressed = a.U32(local + 18), localSize = a.U32(local + 22);
    const uint16_t localName = a.U16(local + 26), localExtra = a.U16(local + 28);
    FUZZ_CHECK(a.Span(local + 30, localName) == e.name);
    if (localExtra > 0) {
      uint64_t* fields[] = {&localSize, &localCompressed};
      ReadZip64(a.Span(local + 30 + localName, localExtra), fields, 2);
    }
    FUZZ_CHECK(localCompressed == compressed && localSize == size);
    const uint64_t dataAt = local + 30 + localName + localExtra;

    FUZZ_CHECK(size == e.size);
    const std::string_view stored = a.Span(dataAt, compressed);
    const std::string data = method == 8 ? Inflate(stored, size) : std::string(stored);
    FUZZ_CHECK(data == *k.content);
    FUZZ_CHECK(crc == static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    local = dataAt + compressed;
  }
  FUZZ_CHECK(local == directoryOffset && central == directoryEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const Case c = Decode(in);
  CaseSource source(c);
  zip::MemorySink sink;
  const zip::WriteOutcome outcome = zip::WriteArchive(source, sink, c.options);

  std::vector<Kept> kept;
  size_t unreadable = 0, unnameable = 0;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const zip::Entry& e = c.entries[i];
    if (e.name.size() > 0xFFFF) {
      ++unnameable;
    } else if (!e.isFolder && (c.kind[i] & 6) != 0 && !((c.kind[i] & 6) == 4 && e.size == 0)) {
      ++unreadable;
    } else {
      kept.push_back({&e, &c.contents[c.content[i]]});
    }
  }
  // The archive holds exactly the entries that could be stored, the others left out whole.
  FUZZ_CHECK(outcome.complete && !outcome.stopped);
  FUZZ_CHECK(outcome.leftOut == unreadable + unnameable);
  CheckArchive(sink.bytes(), kept);
  return 0;
}
