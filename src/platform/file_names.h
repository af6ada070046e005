// Outside text (a zone name, a template name) made into one component of a file name.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// True for a name Windows takes for a device, whatever the extension: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM and LPT with a digit 0-9 or a superscript ¹ ² ³. Letter case and
// trailing spaces do not count ("con ", "Com1"). `base` is the part before the first '.';
// the narrow form takes the bytes of a GBK text, the wide one the text as the file
// system sees it.
bool IsReservedDeviceName(std::string_view base);
bool IsReservedDeviceName(std::wstring_view base);

// The text as one file-name component, so the file always lies directly in its folder.
std::string ArchiveNamePart(const std::string& zone);

}  // namespace sys
