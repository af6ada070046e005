// Memory of loading the server-list cache: the peak of heap bytes held while a file is
// read into memory and loaded into the grid model, as a multiple of the file's size. The
// peer is the layout the model had before, a string and a colour per cell in a vector per
// row, loaded from the same bytes in the same run.
//   kvt_cache_bench [MB ...]   file sizes, default 8 32
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid_model.h"

namespace {

size_t heldBytes = 0;
size_t peakBytes = 0;

}  // namespace

// Every allocation is counted with its size in a header in front of it.
void* operator new(size_t size) {
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  heldBytes += size;
  if (heldBytes > peakBytes) peakBytes = heldBytes;
  return static_cast<char*>(block) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - 16;
  heldBytes -= *static_cast<size_t*>(block);
  std::free(block);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

grid::Layout ServerLayout() {
  grid::Layout l;
  l.columns = {{"name", 255, grid::Align::Left}, {"port", 60, grid::Align::Center}, {"path", 195, grid::Align::Left}};
  return l;
}

// A cache of about `bytes` bytes, written in the grid's format: server rows as a search
// leaves them, or rows of empty cells, the most cells a file of that size can hold.
std::string MakeCache(size_t bytes, bool empty) {
  auto cell = [](const std::string& text) { return std::to_string(text.size()) + ":" + text; };
  std::string body = cell("name") + cell("port") + cell("path") + "\r\n";
  size_t rows = 1;
  while (body.size() < bytes) {
    const std::string r = std::to_string(rows);
    body += empty ? "0:0:0:\r\n" : cell("zone" + r) + cell("7000") + cell("D:\\servers\\s" + r) + "\r\n";
    ++rows;
  }
  return "KVTGRID 1\r\n" + std::to_string(rows) + " 3\r\n" + body;
}

// The former layout and its loader, for comparison.
struct OldCell {
  std::string text;
  std::optional<uint32_t> background;
};

bool OldLoad(std::vector<std::vector<OldCell>>& rows, std::string_view bytes, size_t columns) {
  size_t at = bytes.find("\r\n", 11) + 2;  // past the magic and the counts
  const size_t count = std::strtoul(bytes.data() + 11, nullptr, 10);
  std::vector<std::vector<OldCell>> loaded(count, std::vector<OldCell>(columns));
  for (auto& row : loaded) {
    for (OldCell& cell : row) {
      const size_t colon = bytes.find(':', at);
      const size_t length = std::strtoul(bytes.data() + at, nullptr, 10);
      cell.text.assign(bytes.data() + colon + 1, length);
      at = colon + 1 + length;
    }
    at += 2;
  }
  rows = std::move(loaded);
  return at == bytes.size();
}

// Peak heap bytes above what was held before, while the file's bytes are in memory (as
// the grid control reads them) and the load runs.
template <typename LoadFn>
size_t PeakOfLoad(const std::string& file, LoadFn load) {
  const size_t before = heldBytes;
  peakBytes = heldBytes;
  {
    std::string bytes = file;  // the file as read from disk
    load(bytes);
  }
  return peakBytes - before;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {8, 32};
  std::printf("%-22s %10s %12s %8s %12s %8s %7s\n", "cache file", "MB", "ours MB", "x size", "former MB", "x size",
              "ratio");
  bool withinGoal = true;
  for (size_t mb : sizes) {
    for (bool empty : {false, true}) {
      const std::string file = MakeCache(mb << 20, empty);
      grid::Model m = grid::MakeModel(ServerLayout());
      bool loaded = false;
      const size_t ours = PeakOfLoad(file, [&](const std::string& b) { loaded = grid::Load(m, b); });
      m = grid::MakeModel(ServerLayout());
      std::vector<std::vector<OldCell>> rows;
      bool oldLoaded = false;
      const size_t former = PeakOfLoad(file, [&](const std::string& b) { oldLoaded = OldLoad(rows, b, 3); });
      rows.clear();
      rows.shrink_to_fit();
      if (!loaded || !oldLoaded) {
        std::printf("loading failed\n");
        return 1;
      }
      const double size = static_cast<double>(file.size());
      std::printf("%-22s %10.1f %12.1f %8.2f %12.1f %8.2f %7.3f\n", empty ? "rows of empty cells" : "server rows",
                  size / 1048576, ours / 1048576.0, ours / size, former / 1048576.0, former / size,
                  static_cast<double>(ours) / static_cast<double>(former));
      if (ours > 3 * file.size()) withinGoal = false;
    }
  }
  std::printf("goal: the load's peak at most 3 times the file size: %s\n", withinGoal ? "met" : "NOT MET");
  return withinGoal ? 0 : 1;
}
