#include "platform/file_names.h"

#include <cstring>

namespace sys {

bool IsReservedDeviceName(std::string base) {
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

// The zone name as one component of a file name, so that the archive always lies directly
// in "Bak\": a character no Windows file name may hold becomes '_', and so does a byte
// that does not make a GBK character with the next one (the ANSI conversion could
// otherwise turn it, or the byte after it, into a separator). A name that Windows would
// take for a device (the part before the first '.' of the whole file name) gets a leading '_'.
std::string ArchiveNamePart(const std::string& zone) {
  std::string part;
  for (size_t i = 0; i < zone.size(); ++i) {
    auto byte = static_cast<unsigned char>(zone[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < zone.size()) {
      auto trail = static_cast<unsigned char>(zone[i + 1]);
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        part.append(zone, i, 2);
        ++i;
        continue;
      }
    }
    bool refused = byte < 0x20 || byte >= 0x80 || std::strchr("<>:\"/\\|?*", byte) != nullptr;
    part.push_back(refused ? '_' : static_cast<char>(byte));
  }
  size_t dot = part.find('.');
  if (dot != std::string::npos && IsReservedDeviceName(part.substr(0, dot))) part.insert(0, "_");
  return part;
}

}  // namespace sys
