// The folder archiver on real files under Wine, read back by the independent readers.
#include <windows.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "platform/zip_folder.h"
#include "platform/zip_readers_win.h"
#include "support/win_test_support.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::string kZiMuLu = "\xD7\xD3\xC4\xBF\xC2\xBC";  // 子目录
const std::string kKong = "\xBF\xD5";                    // 空
const std::string kYinCang = "\xD2\xFE\xB2\xD8";         // 隐藏
const std::string kBiao = "\xB1\xED";                    // 表
const std::string kTrailBackslash = "\x95\x5C";          // a character whose trail byte is '\\'

// Game-database-like bytes: some runs Deflate can find, some noise.
std::string Records(size_t size, uint32_t seed) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    // Unsigned arithmetic wraps, so the sequence is fixed by the seed and equal arguments give
    // equal bytes.
    seed = seed * 1103515245 + 12345;
    out += "ID=" + std::to_string(seed % 100000) + ";Level=" + std::to_string(seed % 97) + ";";
    out.push_back(static_cast<char>(seed >> 24));
    // Adds 0 to 22 zero bytes, the runs that compress well; the byte before them is the noise.
    out.append(seed % 23, '\0');
  }
  // The last record usually overshoots, so the text is cut to the exact size.
  out.resize(size);
  return out;
}

// Computed straight from the source bytes with zlib, so the value in the archive is checked
// against something the archiver did not produce.
uint32_t CrcOf(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void SetLocalWriteTime(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME local{year, month, 0, day, hour, minute, second, 0};
  FILETIME localTime, utc;
  SystemTimeToFileTime(&local, &localTime);
  LocalFileTimeToFileTime(&localTime, &utc);
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

// What the archive of a folder must hold, found here by the listing rule: a folder's files
// in listing order, then each sub-folder's entry followed by its contents.
struct Expected {
  // Name inside the archive, with '/' between parts and a final '/' for folders; path is the same
  // item on disk, with backslashes.
  std::string name;
  std::string path;
  bool isFolder;
  // For folders just the directory bit, even when the folder on disk is hidden.
  DWORD attributes;
};
// Sub-folders are collected first and visited after the loop, which puts a folder's own files
// ahead of them and closes the search handle before going deeper. The order is that of the file
// system, not sorted, and the test compares entries by position.
void ListAsArchived(const std::string& folder, const std::string& prefix, std::vector<Expected>& out) {
  std::vector<std::string> folders;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string n = f.cFileName;
    if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      out.push_back({prefix + n, folder + "\\" + n, false, f.dwFileAttributes});
    else if (n != "." && n != "..")
      folders.push_back(n);
  } while (FindNextFileA(h, &f));
  FindClose(h);
  for (const std::string& n : folders) {
    out.push_back({prefix + n + "/", folder + "\\" + n, true, FILE_ATTRIBUTE_DIRECTORY});
    ListAsArchived(folder + "\\" + n, prefix + n + "/", out);
  }
}

// Tells which names in MakeTree are expected to be stored without compression: "tools.zip" and
// "LOG.GZ", but not "data.zipx". The comparison is case sensitive and fits those names, not other
// spellings.
bool NamedStored(const std::string& name) {
  for (const char* ext : {".zip", ".GZ"})
    if (name.size() > 4 && name.ends_with(ext)) return true;
  return false;
}

// Lists plain files and skips folders, so a temporary file left beside an archive shows up in the
// result.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do
    if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.cFileName);
  while (FindNextFileA(h, &f));
  FindClose(h);
  return names;
}

// Gives each test its own temporary folder with an empty src in it. Archives go beside src, not
// into it, so the archiver does not meet its own output.
class ZipFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    src = dir / "src";
    CreateDirectoryA(src.c_str(), nullptr);
  }
  // A tree with every kind of entry a backup holds.
  void MakeTree() {
    WriteBytes(src + "\\Config.ini", "[GameConf]\r\nGameName=S1\r\n");
    // Set after the bytes are written, since writing would move the time again.
    SetLocalWriteTime(src + "\\Config.ini", 2021, 4, 14, 9, 5, 4);
    WriteBytes(src + "\\.keep", "");
    WriteBytes(src + "\\hidden.dat", Records(3000, 1));
    SetFileAttributesA((src + "\\hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    WriteBytes(src + "\\readonly.txt", "ro");
    SetLocalWriteTime(src + "\\readonly.txt", 2019, 12, 31, 23, 59, 59);  // DOS time keeps even seconds
    // Comes last, because a read-only file can no longer be opened for writing.
    SetFileAttributesA((src + "\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    WriteBytes(src + "\\tools.zip", Records(5000, 2));
    WriteBytes(src + "\\LOG.GZ", Records(5000, 3));
    WriteBytes(src + "\\data.zipx", Records(5000, 4));
    WriteBytes(src + "\\Mir.DB", Records(1300000, 5));  // several blocks
    CreateDirectoryA((src + "\\" + kKong).c_str(), nullptr);
    CreateDirectoryA((src + "\\" + kZiMuLu).c_str(), nullptr);
    WriteBytes(src + "\\" + kZiMuLu + "\\" + kBiao + kTrailBackslash + ".txt", "GBK");
    CreateDirectoryA((src + "\\" + kZiMuLu + "\\" + kTrailBackslash).c_str(), nullptr);
    WriteBytes(src + "\\" + kZiMuLu + "\\" + kTrailBackslash + "\\x.ini", "a=1");
    CreateDirectoryA((src + "\\" + kYinCang).c_str(), nullptr);
    SetFileAttributesA((src + "\\" + kYinCang).c_str(), FILE_ATTRIBUTE_HIDDEN);
  }
  TempDir dir;
  std::string src;
};

TEST_F(ZipFolderTest, ArchiveHoldsTheTreeAsListed) {
  MakeTree();
  std::vector<Expected> expected;
  ListAsArchived(src, "", expected);
  // 8 files and 3 folders at the top, plus 2 files and 1 folder below. The count guards against a
  // listing that failed and would make the comparison pass on too little.
  ASSERT_EQ(expected.size(), 14u);
  std::string archive = dir / "out\\a\\b\\backup.zip";  // no parent exists yet

  // The source ends in a backslash here while the listing above had none; the entry names must
  // come out the same.
  ASSERT_EQ(sys::ZipFolder(src + "\\", archive), 1);

  std::optional<zip_readers::Report> report = zip_readers::CheckArchive(archive);
  ASSERT_TRUE(report);
  // Checks the number of entries as well, which the loop needs before it indexes report->entries
  // by position.
  ASSERT_TRUE(zip_readers::AllReadersAccept(*report, expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const zip_readers::ListedEntry& got = report->entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(got.name, e.name);
    // ZIP method 0 is stored and 8 is Deflate; the empty ".keep" is expected as 8 too.
    EXPECT_EQ(got.method, e.isFolder || NamedStored(e.name) ? 0 : 8);
    // 0x27 keeps the read-only, hidden, system and archive bits, so hidden.dat keeps its hidden
    // and system bits while others, such as "normal", are dropped.
    EXPECT_EQ(got.externalAttributes, e.isFolder ? 0x10u : (e.attributes & 0x27u));
    // This bit marks names as UTF-8; it must stay clear because the names are bytes of the local
    // code page.
    EXPECT_EQ(got.flags & 0x0800, 0u);
    if (!e.isFolder) {
      std::string bytes = ReadBytes(e.path).value_or("");
      EXPECT_EQ(got.size, bytes.size());
      EXPECT_EQ(got.crc, CrcOf(bytes));
    }
    std::vector<int> dateTime(got.dateTime, got.dateTime + 6);
    if (e.name == "Config.ini") {
      EXPECT_EQ(dateTime, (std::vector<int>{2021, 4, 14, 9, 5, 4}));
    }
    if (e.name == "readonly.txt") {
      EXPECT_EQ(dateTime, (std::vector<int>{2019, 12, 31, 23, 59, 58}));
    }
  }
  EXPECT_EQ(FilesIn(dir / "out\\a\\b"), std::vector<std::string>{"backup.zip"});
}

TEST_F(ZipFolderTest, ReplacesAnExistingArchive) {
  WriteBytes(src + "\\a.txt", "new");
  std::string archive = dir / "backup.zip";
  // Much longer than the new archive, so old bytes left behind the new ones would be noticed.
  WriteBytes(archive, std::string(100000, 'x'));
  ASSERT_EQ(sys::ZipFolder(src, archive), 1);
  std::optional<zip_readers::Report> report = zip_readers::CheckArchive(archive);
  ASSERT_TRUE(report);
  ASSERT_TRUE(zip_readers::AllReadersAccept(*report, 1));
  EXPECT_EQ(report->entries[0].name, "a.txt");
}

// What stays on disk when the archive cannot be made: never a half archive under its name,
// and no temporary file beside it.
TEST_F(ZipFolderTest, FailuresLeaveNoHalfArchive) {
  WriteBytes(src + "\\a.txt", "data");
  std::string out = dir / "out";
  CreateDirectoryA(out.c_str(), nullptr);
  struct Case {
    const char* what;
    std::string source;
    std::string archive;
    // 1 means the archive is complete, 0 that it could not be made or lacks something, and -1 that
    // the source is not an existing folder.
    int result;
  };
  const Case cases[] = {
      {"the source is missing", dir / "gone", out + "\\a.zip", -1},
      {"the source is a file", src + "\\a.txt", out + "\\b.zip", -1},
      {"a folder holds the archive's name", src, out + "\\taken.zip", 0},
      {"the path is too long", src, out + "\\" + std::string(300, 'n') + ".zip", 0},
      {"the archive's folder is a file", src, out + "\\plain.txt\\c.zip", 0},
  };
  // The cases hold just paths, so the obstacles can be created after the table but must exist
  // before the loop.
  CreateDirectoryA((out + "\\taken.zip").c_str(), nullptr);
  WriteBytes(out + "\\plain.txt", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::ZipFolder(c.source, c.archive), c.result);
    // The folder "taken.zip" is not listed, so plain.txt has to be the sole file after each case.
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"plain.txt"});
  }
}

TEST_F(ZipFolderTest, ArchiveInUseKeepsItsOldBytes) {
  WriteBytes(src + "\\a.txt", "data");
  std::string archive = dir / "backup.zip";
  WriteBytes(archive, "old archive");
  // Share mode 0 keeps others from opening, replacing or deleting the archive until the handle is
  // closed.
  HANDLE held = CreateFileA(archive.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::ZipFolder(src, archive), 0);
  // Has to come before ReadBytes, which the exclusive handle would also shut out.
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(archive), "old archive");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"backup.zip"});
}

TEST_F(ZipFolderTest, FileThatCannotBeReadIsLeftOut) {
  WriteBytes(src + "\\a.txt", Records(2000, 1));
  WriteBytes(src + "\\held.db", Records(700000, 2));
  WriteBytes(src + "\\z.txt", "after");
  std::string archive = dir / "backup.zip";
  HANDLE held = CreateFileA((src + "\\held.db").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Returns 0 although an archive is written: the result reports the file left out, and the caller
  // still gets the rest.
  EXPECT_EQ(sys::ZipFolder(src, archive), 0);
  CloseHandle(held);
  std::optional<zip_readers::Report> report = zip_readers::CheckArchive(archive);
  ASSERT_TRUE(report);
  ASSERT_TRUE(zip_readers::AllReadersAccept(*report, 2));
  EXPECT_EQ(report->entries[0].name, "a.txt");
  EXPECT_EQ(report->entries[1].name, "z.txt");
}

TEST_F(ZipFolderTest, LinkBackIntoTheTreeIsNotFollowed) {
  WriteBytes(src + "\\a.txt", "a");
  CreateDirectoryA((src + "\\sub").c_str(), nullptr);
  WriteBytes(src + "\\sub\\b.txt", "b");
  ASSERT_TRUE(zip_readers::MakeFolderLink(src + "\\sub\\up", src));
  std::string archive = dir / "backup.zip";
  ASSERT_EQ(sys::ZipFolder(src, archive), 1);
  std::optional<zip_readers::Report> report = zip_readers::CheckArchive(archive);
  ASSERT_TRUE(report);
  // a.txt, sub/ and sub/b.txt: the link itself gets no entry either.
  ASSERT_TRUE(zip_readers::AllReadersAccept(*report, 3));
  EXPECT_EQ(report->entries[2].name, "sub/b.txt");
}

TEST_F(ZipFolderTest, EmptyFolderGivesAnEmptyArchive) {
  std::string archive = dir / "backup.zip";
  // An empty source counts as success and still yields a file, 4 signature bytes and 18 zero
  // bytes, 22 in all.
  ASSERT_EQ(sys::ZipFolder(src + "\\", archive), 1);
  // The end record alone: no entry, no central directory.
  EXPECT_EQ(ReadBytes(archive), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

}  // namespace

// A stop between entries or in the middle of a large file ends the archive unmade: neither
// the archive nor a temporary file is left, and an archive there before is kept.
TEST_F(ZipFolderTest, StopLeavesNoArchiveAndNoTemporaryFile) {
  for (int i = 0; i < 20; ++i) WriteBytes(src + "\\f" + std::to_string(i) + ".ini", "n=" + std::to_string(i));
  WriteBytes(src + "\\big.db", Records(6 * 512 * 1024, 3));
  std::string archive = dir / "backup.zip";
  WriteBytes(archive, "old archive");
  for (int asked : {0, 5, 23}) {
    SCOPED_TRACE(asked);
    int calls = 0;
    EXPECT_EQ(sys::ZipFolderUntil(src, archive, [&] { return calls++ >= asked; }), 0);
    EXPECT_EQ(calls, asked + 1);
    EXPECT_EQ(ReadBytes(archive), "old archive");
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"backup.zip"}));
  }
}
