// The backup of the main zone before a merge pass: its player data and settings copied to
// the working folder "临时" and zipped into "Bak\" under ConfigDir.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

// The backups of one merge job so far; the job sets it to 0 when it starts.
extern int32_t BackupStampCounter;

// One backup of the zone in mainDir (no trailing backslash) as
// ConfigDir + "Bak\" + mainZone + "_" + stamp + ".zip". Nothing is reported: whatever
// fails, the pass goes on.
void BackupMainZone(const std::string& mainDir, const std::string& mainZone);

// Copies source into target (folder paths without a trailing backslash): target is created
// even when source is missing, a folder's files come before its sub-folders, and pending
// events are handled once per folder. A folder link that leads back into a folder being
// copied or written is not followed.
void CopyFolderTree(const std::string& source, const std::string& target);

// The local time as "%04d%02d%02d%02d%02d%02d" followed by BackupStampCounter, which is
// then raised by one.
std::string MakeBackupStamp();

}  // namespace kvt
