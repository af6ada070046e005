// The backup of the main zone on real folders under Wine: what the archive in "Bak\" holds,
// its name, and what is left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "merge/backup.h"
#include "platform/runtime.h"
#include "platform/zip_readers_win.h"
#include "support/win_test_support.h"

namespace kvt {
namespace {

using testing_support::PromptRecorder;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Names = std::vector<std::string>;

const std::string kWanJia = "\xCD\xE6\xBC\xD2";   // 玩家
const std::string kJueSe = "\xBD\xC7\xC9\xAB";    // 角色
const std::string kHangHui = "\xD0\xD0\xBB\xE1";  // 行会
// Also the name of the working folder under ConfigDir: the tests look there for the copies while a
// backup runs and expect the folder to be gone afterwards.
const std::string kLinShi = "\xC1\xD9\xCA\xB1";   // 临时
// The second byte equals '\\', so code that scans single bytes would take it for a path separator.
// The zone-name test expects this character to survive whole, while a real backslash becomes '_'.
const std::string kTrailBackslash = "\x95\x5C";   // a character whose trail byte is '\\'

// The same size and seed give the same bytes, as the unsigned arithmetic wraps at 32 bits. Seed 1
// becomes 1103527590, so the first piece is "Name=5167;Gold=27590;" and 11 NULs. The last piece
// may overshoot and is cut to size.
std::string Records(size_t size, uint32_t seed) {
  std::string out;
  while (out.size() < size) {
    seed = seed * 1103515245 + 12345;
    out += "Name=" + std::to_string(seed % 9973) + ";Gold=" + std::to_string(seed % 100000) + ";";
    out.append(seed % 17, '\0');
  }
  out.resize(size);
  return out;
}

// A main zone as the server keeps it, with files the backup must leave out beside the ones
// it takes.
void MakeZone(const std::string& z) {
  // Parents come before their children because CreateDirectoryA makes one level at a time; the
  // empty string makes the zone folder itself.
  for (const char* folder :
       {"", "\\DBServer", "\\DBServer\\FDB", "\\LoginSrv", "\\LoginSrv\\IDDB", "\\Mir200", "\\Mir200\\DivisionDir",
        "\\Mir200\\Envir", "\\Mir200\\Envir\\Market_Storage", "\\Mir200\\Envir\\MasterNo", "\\Mir200\\Envir\\UserData",
        "\\Mir200\\Envir\\UserData\\empty", "\\Mir200\\GuildBase", "\\Mir200\\GuildBase\\Guilds",
        "\\Mir200\\Envir\\MapQuest"})
    CreateDirectoryA((z + folder).c_str(), nullptr);
  CreateDirectoryA((z + "\\Mir200\\Envir\\UserData\\" + kWanJia).c_str(), nullptr);
  WriteBytes(z + "\\Config.ini", "[GameConf]\r\nGameName=S1\r\n");
  // The three .exe files, MapInfo.txt and MapQuest are the bait: they lie beside wanted data and
  // are absent from kZoneEntries.
  WriteBytes(z + "\\DBServer\\DBServer.exe", "MZ");
  WriteBytes(z + "\\DBServer\\FDB\\Mir.DB", Records(1200000, 1));
  WriteBytes(z + "\\LoginSrv\\LoginSrv.exe", "MZ");
  WriteBytes(z + "\\LoginSrv\\IDDB\\ID.DB", Records(40000, 2));
  WriteBytes(z + "\\Mir200\\!Setup.txt", "[Server]\r\n");
  WriteBytes(z + "\\Mir200\\GlobalVal.ini", "[Integer]\r\n");
  // The read-only bit must reach the archive, and the working copy that carries it must still be
  // deletable.
  SetFileAttributesA((z + "\\Mir200\\GlobalVal.ini").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteBytes(z + "\\Mir200\\M2Server.exe", "MZ");
  WriteBytes(z + "\\Mir200\\DivisionDir\\Division.txt", "1");
  WriteBytes(z + "\\Mir200\\Envir\\MapInfo.txt", "[0]");
  WriteBytes(z + "\\Mir200\\Envir\\MapQuest\\q.txt", "q");
  WriteBytes(z + "\\Mir200\\Envir\\Market_Storage\\UserStorage.db", Records(9000, 3));
  WriteBytes(z + "\\Mir200\\Envir\\MasterNo\\.keep", "");
  const std::string user = z + "\\Mir200\\Envir\\UserData\\";
  // The names with "zip" and "GZ" test the choice by extension: "tools.zip" and "LOG.GZ" are
  // expected stored, whatever the letter case, while "data.zipx" is expected deflated because only
  // a whole extension counts.
  WriteBytes(user + "data.zipx", Records(5000, 4));
  WriteBytes(user + "hidden.txt", "h");
  // Set after writing; the file must still be listed and copied, although hidden and system files
  // are easily skipped.
  SetFileAttributesA((user + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  WriteBytes(user + "LOG.GZ", Records(5000, 5));
  WriteBytes(user + "tools.zip", Records(5000, 6));
  WriteBytes(user + kWanJia + "\\" + kJueSe + ".txt", Records(700, 7));
  WriteBytes(z + "\\Mir200\\GuildBase\\GuildList.txt", kHangHui + "\r\n");
  WriteBytes(z + "\\Mir200\\GuildBase\\Guilds\\" + kHangHui + ".txt", "1");
}

// The archive of MakeZone, in the order the file system lists the copies (Wine, like
// NTFS, lists names sorted).
const Names kZoneEntries = {
    "Config.ini",
    "DBServer/",
    "DBServer/FDB/",
    "DBServer/FDB/Mir.DB",
    "LoginSrv/",
    "LoginSrv/IDDB/",
    "LoginSrv/IDDB/ID.DB",
    "Mir200/",
    "Mir200/!Setup.txt",
    "Mir200/GlobalVal.ini",
    "Mir200/DivisionDir/",
    "Mir200/DivisionDir/Division.txt",
    "Mir200/Envir/",
    "Mir200/Envir/Market_Storage/",
    "Mir200/Envir/Market_Storage/UserStorage.db",
    "Mir200/Envir/MasterNo/",
    "Mir200/Envir/MasterNo/.keep",
    "Mir200/Envir/UserData/",
    "Mir200/Envir/UserData/data.zipx",
    "Mir200/Envir/UserData/hidden.txt",
    "Mir200/Envir/UserData/LOG.GZ",
    "Mir200/Envir/UserData/tools.zip",
    "Mir200/Envir/UserData/empty/",
    "Mir200/Envir/UserData/" + kWanJia + "/",
    "Mir200/Envir/UserData/" + kWanJia + "/" + kJueSe + ".txt",
    "Mir200/GuildBase/",
    "Mir200/GuildBase/GuildList.txt",
    "Mir200/GuildBase/Guilds/",
    "Mir200/GuildBase/Guilds/" + kHangHui + ".txt",
};

// What is left when every copy fails: the created folders and the tops of the trees.
const Names kElevenFolders = {
    "DBServer/",
    "DBServer/FDB/",
    "LoginSrv/",
    "LoginSrv/IDDB/",
    "Mir200/",
    "Mir200/DivisionDir/",
    "Mir200/Envir/",
    "Mir200/Envir/Market_Storage/",
    "Mir200/Envir/MasterNo/",
    "Mir200/Envir/UserData/",
    "Mir200/GuildBase/",
};

// Works on its own copy and keeps the order of what remains, so the result can be compared with an
// archive listing. Names in `gone` that do not occur are ignored.
Names Without(Names names, const Names& gone) {
  std::erase_if(names, [&](const std::string& n) { return std::find(gone.begin(), gone.end(), n) != gone.end(); });
  return names;
}

// Lists one level only: the subfolders when `folders` is true, otherwise the files. A folder that
// does not exist gives an empty list, so "Bak\" can be listed before the first backup creates it.
Names EntriesIn(const std::string& folder, bool folders) {
  Names names;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = f.cFileName;
    if (n != "." && n != ".." && ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) names.push_back(n);
  } while (FindNextFileA(h, &f));
  FindClose(h);
  return names;
}

// Fixed-width, zero-padded fields with the largest unit first make text order equal time order,
// which lets the tests compare stamps with GE and LE. A time of 7:08:09 ends in "070809".
std::string LocalStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char s[32];
  snprintf(s, sizeof s, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return s;
}

// Each test gets its own temporary folder and points the global ConfigDir into it. SetUp only sets
// the path of the zone; a test creates the folder itself, usually with MakeZone, before it calls
// Backup and hands the returned name to Read.
class BackupTest : public testing::Test {
 protected:
  void SetUp() override {
    savedConfigDir = ConfigDir;
    // The trailing backslash matters: paths are formed by plain concatenation, as in ConfigDir +
    // "Bak".
    ConfigDir = dir / "Config\\";
    CreateDirectoryA(ConfigDir.c_str(), nullptr);
    zone = dir / "S1";
    // The counter is global and outlives a test; without the reset, the expected endings "0.zip"
    // and "1.zip" would depend on which tests ran before.
    BackupStampCounter = 0;
  }
  void TearDown() override { ConfigDir = savedConfigDir; }

  std::string bak() const { return ConfigDir + "Bak"; }

  // Runs one backup and returns the archive it added to "Bak\", checked by the readers.
  std::string Backup(const std::string& zoneName = "S1") {
    // The new archive is found by comparing listings before and after. If nothing was added, an
    // old archive was replaced under the same name, or several files appeared, the result is an
    // empty string.
    Names before = EntriesIn(bak(), false);
    BackupMainZone(zone, zoneName);
    Names added = Without(EntriesIn(bak(), false), before);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(ExistsAt(ConfigDir + kLinShi)) << "the working folder is deleted";
    return added.size() == 1 ? added[0] : "";
  }
  static bool ExistsAt(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

  zip_readers::Report Read(const std::string& archiveName) {
    std::optional<zip_readers::Report> report = zip_readers::CheckArchive(bak() + "\\" + archiveName);
    // A non-fatal check, since ASSERT_TRUE cannot be used in a function that returns a value. On
    // failure an empty report goes back and the caller's comparisons fail too.
    EXPECT_TRUE(report);
    return report.value_or(zip_readers::Report{});
  }
  static Names NamesOf(const zip_readers::Report& r) {
    Names names;
    for (const auto& e : r.entries) names.push_back(e.name);
    return names;
  }
  // The pointer leads into the report's own list, so the report must outlive it; a name not in the
  // archive gives null.
  const zip_readers::ListedEntry* Find(const zip_readers::Report& r, const std::string& name) {
    for (const auto& e : r.entries)
      if (e.name == name) return &e;
    return nullptr;
  }

  TempDir dir;
  PromptRecorder prompts;
  std::string savedConfigDir;
  std::string zone;
};

TEST_F(BackupTest, ArchiveHoldsTheListedDataOfTheZone) {
  MakeZone(zone);
  ASSERT_FALSE(ExistsAt(bak()));
  bool eventHandled = false, copiesUnderway = false;
  // Posted before the backup starts, so it can run only if the backup handles pending events. When
  // it runs, Config.ini must already be in the working folder and no archive may exist yet. It
  // refers to locals of this test, which outlive the call to Backup.
  ui::PostToThisThread([&] {
    eventHandled = true;
    copiesUnderway = ExistsAt(ConfigDir + kLinShi + "\\Config.ini") && EntriesIn(bak(), false).empty();
  });
  // Taken on both sides of the backup, so the stamp in the name has to lie between them, even when
  // a second passes meanwhile.
  std::string before = LocalStamp();
  std::string archive = Backup();
  std::string after = LocalStamp();

  // "S1_" is 3 characters, the local time 14, the counter one digit and ".zip" 4: 22 in all. The
  // counter therefore starts at position 17.
  ASSERT_EQ(archive.size(), 3 + 14 + 1 + 4);
  EXPECT_EQ(archive.substr(0, 3), "S1_");
  EXPECT_GE(archive.substr(3, 14), before);
  EXPECT_LE(archive.substr(3, 14), after);
  EXPECT_EQ(archive.substr(17), "0.zip");
  EXPECT_EQ(BackupStampCounter, 1);
  EXPECT_TRUE(eventHandled && copiesUnderway) << "pending events are handled while the folders are copied";

  zip_readers::Report report = Read(archive);
  ASSERT_TRUE(zip_readers::AllReadersAccept(report, kZoneEntries.size()));
  EXPECT_EQ(NamesOf(report), kZoneEntries);
  struct Detail {
    std::string name;
    int method;
    uint32_t attributes;
  };
  // Method 0 is stored and 8 is Deflate; folders are stored as well.
  const Detail details[] = {
      {"Mir200/Envir/UserData/tools.zip", 0, FILE_ATTRIBUTE_ARCHIVE},
      {"Mir200/Envir/UserData/LOG.GZ", 0, FILE_ATTRIBUTE_ARCHIVE},
      {"Mir200/Envir/UserData/data.zipx", 8, FILE_ATTRIBUTE_ARCHIVE},
      {"DBServer/FDB/Mir.DB", 8, FILE_ATTRIBUTE_ARCHIVE},
      {"Mir200/Envir/UserData/hidden.txt", 8, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {"Mir200/GlobalVal.ini", 8, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
      {"Mir200/Envir/UserData/empty/", 0, FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const Detail& d : details) {
    SCOPED_TRACE(d.name);
    const zip_readers::ListedEntry* e = Find(report, d.name);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->method, d.method);
    // The archive bit is masked on both sides, so it does not matter whether the file system sets
    // it. For hidden.txt, 0x26 becomes 0x06, hidden and system.
    EXPECT_EQ(e->externalAttributes & ~uint32_t{FILE_ATTRIBUTE_ARCHIVE},
              d.attributes & ~uint32_t{FILE_ATTRIBUTE_ARCHIVE});
  }
  // EntriesIn adds "\\*" itself, so the trailing backslash of ConfigDir is cut off first.
  EXPECT_EQ(EntriesIn(ConfigDir.substr(0, ConfigDir.size() - 1), true), Names{"Bak"});
}

// The main zone as it may be found, and the archive it gives.
TEST_F(BackupTest, WhatIsMissingFromTheZoneIsMissingFromTheArchive) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
    Names expected;
  };
  // Of the 29 entries, the first two cases leave 28 each: without DivisionDir only its file is
  // missing, as the folder entry is still made. With no zone at all, an archive of 11 empty
  // folders is still expected, without a prompt.
  const Case cases[] = {
      {"no GlobalVal.ini",
       [](const std::string& z) {
         // DeleteFileA refuses a read-only file, so the attribute that MakeZone set is cleared
         // first.
         SetFileAttributesA((z + "\\Mir200\\GlobalVal.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
         DeleteFileA((z + "\\Mir200\\GlobalVal.ini").c_str());
       },
       Without(kZoneEntries, {"Mir200/GlobalVal.ini"})},
      {"no DivisionDir", [](const std::string& z) { testing_support::DeleteTree(z + "\\Mir200\\DivisionDir"); },
       Without(kZoneEntries, {"Mir200/DivisionDir/Division.txt"})},
      {"a main-zone folder that no longer exists", [](const std::string& z) { testing_support::DeleteTree(z); },
       kElevenFolders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case spoiled the zone, so each one starts from a fresh tree. The archives of
    // earlier cases stay in "Bak\"; Backup tells the new one apart.
    testing_support::DeleteTree(zone);
    MakeZone(zone);
    c.spoil(zone);
    std::string archive = Backup();
    ASSERT_FALSE(archive.empty());
    zip_readers::Report report = Read(archive);
    EXPECT_TRUE(zip_readers::AllReadersAccept(report, c.expected.size()));
    EXPECT_EQ(NamesOf(report), c.expected);
  }
}

TEST_F(BackupTest, EveryBackupOfAJobGetsItsOwnArchive) {
  MakeZone(zone);
  std::string first = Backup();
  // Both backups may fall within one second, and then only the counter keeps their names
  // different.
  std::string second = Backup();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty()) << "a second backup in the same second must not replace the first";
  EXPECT_TRUE(first.ends_with("0.zip"));
  EXPECT_TRUE(second.ends_with("1.zip"));
  EXPECT_EQ(EntriesIn(bak(), false).size(), 2u);

  BackupStampCounter = 0;  // as the next job starts
  // With the counter back at 0, the third name could equal the first within the same second.
  // Emptying "Bak\" keeps Backup able to see it as new.
  testing_support::DeleteTree(bak());
  std::string third = Backup();
  EXPECT_TRUE(third.ends_with("0.zip")) << third;
}

TEST_F(BackupTest, StampIsTheLocalTimeAndTheCounter) {
  // A two-digit counter shows that it is appended without padding: 14 digits of time and "10" make
  // 16 characters, and the counter then stands at 11.
  BackupStampCounter = 10;
  std::string before = LocalStamp();
  std::string stamp = MakeBackupStamp();
  std::string after = LocalStamp();
  ASSERT_EQ(stamp.size(), 16u);
  EXPECT_GE(stamp.substr(0, 14), before);
  EXPECT_LE(stamp.substr(0, 14), after);
  EXPECT_EQ(stamp.substr(14), "10");
  EXPECT_EQ(BackupStampCounter, 11);
}

TEST_F(BackupTest, LeftOverWorkingFolderIsDeletedFirst) {
  MakeZone(zone);
  std::string work = ConfigDir + kLinShi;
  CreateDirectoryA(work.c_str(), nullptr);
  CreateDirectoryA((work + "\\junk").c_str(), nullptr);
  WriteBytes(work + "\\junk\\old.txt", "old");
  // Read-only leftovers, one of them nested, make the deletion harder: a plain delete would fail
  // on them.
  SetFileAttributesA((work + "\\junk\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteBytes(work + "\\Config.ini", "stale");
  SetFileAttributesA((work + "\\Config.ini").c_str(), FILE_ATTRIBUTE_READONLY);
  std::string archive = Backup();
  zip_readers::Report report = Read(archive);
  ASSERT_TRUE(zip_readers::AllReadersAccept(report, kZoneEntries.size()));
  EXPECT_EQ(NamesOf(report), kZoneEntries);
  // The size tells the copies apart: the zone's Config.ini has 25 bytes, the stale one 5.
  EXPECT_EQ(Find(report, "Config.ini")->size, ReadBytes(zone + "\\Config.ini")->size());
}

// The zone name is one file-name component: the archive always lies directly in "Bak\".
TEST_F(BackupTest, ZoneNameBecomesOneFileNameComponent) {
  MakeZone(zone);
  struct Case {
    std::string zone;
    std::string nameStart;
  };
  // Separators, other forbidden characters and control characters each become '_'. A device name
  // before a dot, as in "nul.txt", gets a '_' in front, but "CON" needs none because the '_'
  // before the stamp already makes it "CON_". In "\x81/etc" the lead byte has no valid trail byte,
  // so it and the slash give two underscores.
  const Case cases[] = {
      {"", "_"},
      {"S1", "S1_"},
      {"..\\..\\evil", ".._.._evil_"},
      {"../x", ".._x_"},
      {"a/b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i_"},
      {"C:\\Windows\\x", "C__Windows_x_"},
      {".", "._"},
      {"..", ".._"},
      {"CON", "CON_"},
      {"nul.txt", "_nul.txt_"},
      {"com1.x", "_com1.x_"},
      {"LPT9 .y", "_LPT9 .y_"},
      {"tab\there", "tab_here_"},
      {"\x81/etc", "__etc_"},
      {"S" + kTrailBackslash + "2", "S" + kTrailBackslash + "2_"},
      {kWanJia, kWanJia + "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    testing_support::DeleteTree(bak());
    // There are 16 cases; without the reset the counter would reach two digits at the eleventh and
    // break the length check below.
    BackupStampCounter = 0;
    std::string archive = Backup(c.zone);
    EXPECT_EQ(archive.substr(0, c.nameStart.size()), c.nameStart);
    // 14 digits of time and one counter digit make the 15, ".zip" the 4. For "S1" that is 22
    // characters.
    EXPECT_EQ(archive.size(), c.nameStart.size() + 15 + 4);
    // These four listings catch a name that acted as a path: no folder inside "Bak\", nothing
    // beside it, and no file one level further up.
    EXPECT_EQ(EntriesIn(bak(), true), Names{});
    EXPECT_EQ(EntriesIn(ConfigDir.substr(0, ConfigDir.size() - 1), true), Names{"Bak"});
    EXPECT_EQ(EntriesIn(ConfigDir.substr(0, ConfigDir.size() - 1), false), Names{});
    EXPECT_EQ(EntriesIn(dir.path(), false), Names{});
  }
  // One of them read back whole.
  testing_support::DeleteTree(bak());
  zip_readers::Report report = Read(Backup("..\\x"));
  EXPECT_TRUE(zip_readers::AllReadersAccept(report, kZoneEntries.size()));
}

TEST_F(BackupTest, RefusedArchivePathMakesNoArchive) {
  MakeZone(zone);
  // A component of 300 characters is over the 255 that Windows file systems allow. The backup is
  // expected to end without a prompt, remove its working folder and still use up one counter
  // value.
  BackupMainZone(zone, std::string(300, 'Z'));
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(EntriesIn(bak(), false), Names{});
  EXPECT_FALSE(ExistsAt(ConfigDir + kLinShi));
  EXPECT_EQ(BackupStampCounter, 1);
}

// Links inside the copied trees: one that leads elsewhere is copied through, one that leads
// back to its own ancestor is not followed.
TEST_F(BackupTest, FolderLinksAreNotFollowedIntoALoop) {
  // MakeZone is not used here, so apart from UserData the archive holds only the eleven folders.
  // The list again runs from parent to child.
  const std::string user = zone + "\\Mir200\\Envir\\UserData";
  for (const std::string& f : {zone, zone + "\\Mir200", zone + "\\Mir200\\Envir", user, user + "\\sub"})
    CreateDirectoryA(f.c_str(), nullptr);
  WriteBytes(user + "\\a.txt", "a");
  WriteBytes(user + "\\sub\\b.txt", "b");
  std::string elsewhere = dir / "elsewhere";
  CreateDirectoryA(elsewhere.c_str(), nullptr);
  WriteBytes(elsewhere + "\\c.txt", "c");
  // This link leads back to UserData, two levels up; following it would repeat "sub\\loop" without
  // end. It has no entry in the expected list, not even as an empty folder.
  ASSERT_TRUE(zip_readers::MakeFolderLink(user + "\\sub\\loop", user));
  ASSERT_TRUE(zip_readers::MakeFolderLink(user + "\\linked", elsewhere));

  std::string archive = Backup();
  zip_readers::Report report = Read(archive);
  Names expected = kElevenFolders;
  Names underUserData = {"Mir200/Envir/UserData/a.txt", "Mir200/Envir/UserData/linked/",
                         "Mir200/Envir/UserData/linked/c.txt", "Mir200/Envir/UserData/sub/",
                         "Mir200/Envir/UserData/sub/b.txt"};
  // The five names go right after the entry of UserData, because the archive lists a folder's
  // contents directly behind it; that gives 16 entries.
  expected.insert(std::find(expected.begin(), expected.end(), "Mir200/Envir/UserData/") + 1, underUserData.begin(),
                  underUserData.end());
  EXPECT_TRUE(zip_readers::AllReadersAccept(report, expected.size()));
  EXPECT_EQ(NamesOf(report), expected);
  // Deleting the working folder must not reach through the copied "linked" folder to the original
  // file.
  EXPECT_EQ(ReadBytes(elsewhere + "\\c.txt"), "c") << "what a link leads to is never deleted";
}

}  // namespace
}  // namespace kvt
