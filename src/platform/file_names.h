// Outside text (a zone name) made into one component of a file name.
#pragma once

#include <string>

namespace sys {

// True for a name Windows takes for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9).
bool IsReservedDeviceName(std::string base);

// The text as one file-name component, so the file always lies directly in its folder.
std::string ArchiveNamePart(const std::string& zone);

}  // namespace sys
