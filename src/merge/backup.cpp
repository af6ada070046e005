#include "merge/backup.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/globals.h"
#include "platform/file_names.h"
#include "platform/gbk_text.h"
#include "platform/handles.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/zip_folder.h"

namespace kvt {

int32_t BackupStampCounter = 0;

namespace {

// Under ConfigDir, parents first: exactly the parents the copies below need.
const char* const kWorkingFolders[] = {"临时", "临时\\DBServer", "临时\\LoginSrv", "临时\\Mir200",
                                       "临时\\Mir200\\Envir"};

struct CopyRow {
  const char* source;  // after mainDir
  const char* target;  // after ConfigDir
};
const CopyRow kSingleFiles[] = {
    {"\\Config.ini", "临时\\Config.ini"},
    {"\\Mir200\\!Setup.txt", "临时\\Mir200\\!Setup.txt"},
    {"\\Mir200\\GlobalVal.ini", "临时\\Mir200\\GlobalVal.ini"},
};
const CopyRow kFolderTrees[] = {
    {"\\DBServer\\FDB", "临时\\DBServer\\FDB"},
    {"\\LoginSrv\\IDDB", "临时\\LoginSrv\\IDDB"},
    {"\\Mir200\\GuildBase", "临时\\Mir200\\GuildBase"},
    {"\\Mir200\\DivisionDir", "临时\\Mir200\\DivisionDir"},
    {"\\Mir200\\Envir\\Market_Storage", "临时\\Mir200\\Envir\\Market_Storage"},
    {"\\Mir200\\Envir\\MasterNo", "临时\\Mir200\\Envir\\MasterNo"},
    {"\\Mir200\\Envir\\UserData", "临时\\Mir200\\Envir\\UserData"},
};

// Deletes the folder with everything in it. Copies keep the read-only mark of their
// source, which would make the delete refuse them, so it is taken off first. A folder
// link is removed as a link: what it leads to is not ours.
void DeleteFolderTree(const std::string& path) {
  // A path that does not exist ends the call here, so a first backup without a working folder
  // needs no special case.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAA found;
    ui::FindHandle find(FindFirstFileA((path + "\\*.*").c_str(), &found));
    if (find.valid()) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = path + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // The sub-folder's own read-only mark and link state are handled at the start of that
          // call.
          DeleteFolderTree(full);
          continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesA(full.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        // A file that cannot be deleted is passed over; its folder is then not empty, so
        // RemoveDirectoryA leaves it and its parents in place.
        DeleteFileA(full.c_str());
      } while (FindNextFileA(find.get(), &found));
    }
  }
  RemoveDirectoryA(path.c_str());
}

void CopyTree(const std::string& source, const std::string& target, std::vector<sys::FolderIdentity>& open) {
  ui::ProcessPendingEvents();
  if (ui::ProgramEnding()) return;
  if (!sys::Exists(target)) sys::CreateFolder(target);
  std::optional<sys::FolderIdentity> targetId = sys::IdentifyFolder(target);
  if (targetId) open.push_back(*targetId);
  std::string from = source + "\\";
  std::string to = target + "\\";
  for (const std::string& name : sys::ListFolder(from + "*.*", false)) {
    if (ui::ProgramEnding()) break;
    CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE);
  }
  for (const std::string& name : sys::ListFolder(from + "*.*", true)) {
    if (ui::ProgramEnding()) break;
    if (name == "." || name == "..") continue;
    std::optional<sys::FolderIdentity> id = sys::IdentifyFolder(from + name);
    if (id && std::find(open.begin(), open.end(), *id) != open.end()) continue;  // a link back: a loop
    if (id) open.push_back(*id);
    CopyTree(from + name, to + name, open);
    if (id) open.pop_back();
  }
  if (targetId) open.pop_back();
}

}  // namespace

void CopyFolderTree(const std::string& source, const std::string& target) {
  std::vector<sys::FolderIdentity> open;
  // The top source goes in here because CopyTree records only the sub-folders it enters; otherwise
  // a link back to the top would be followed once.
  if (std::optional<sys::FolderIdentity> id = sys::IdentifyFolder(source)) open.push_back(*id);
  CopyTree(source, target, open);
}

std::string MakeBackupStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  // The time has whole seconds only, so the counter keeps two backups within one second apart: the
  // same 14 digits end in 0 for the first and 1 for the second.
  std::string stamp = digits + gbk::FromInteger(BackupStampCounter);
  ++BackupStampCounter;
  return stamp;
}

// Once the program is ending the backup stops where it is: the working copy is left for
// the next backup to delete, and no archive is made.
void BackupMainZone(const std::string& mainDir, const std::string& mainZone) {
  const std::string working = ConfigDir + "临时";
  DeleteFolderTree(working);
  for (const char* folder : kWorkingFolders) sys::CreateFolder(ConfigDir + folder);
  for (const CopyRow& row : kSingleFiles)
    CopyFileA((mainDir + row.source).c_str(), (ConfigDir + row.target).c_str(), FALSE);
  for (const CopyRow& row : kFolderTrees) {
    if (ui::ProgramEnding()) return;
    CopyFolderTree(mainDir + row.source, ConfigDir + row.target);
  }
  if (ui::ProgramEnding()) return;
  std::string stamp = MakeBackupStamp();
  std::string archive = ConfigDir + "Bak\\" + sys::ArchiveNamePart(mainZone) + "_" + stamp + ".zip";
  sys::ZipFolder(working + "\\", archive);
  if (ui::ProgramEnding()) return;
  DeleteFolderTree(working);
}

}  // namespace kvt
