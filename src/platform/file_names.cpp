#include "platform/file_names.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace sys {

namespace {

template <class Char>
bool IsDevice(std::basic_string_view<Char> base) {
  while (!base.empty() && base.back() == Char(' ')) base.remove_suffix(1);
  // Code units as numbers: in a narrow text, a byte above 0x7F is never ASCII.
  std::u32string upper;
  for (Char c : base) {
    auto unit = static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    upper.push_back(unit >= U'a' && unit <= U'z' ? unit - U'a' + U'A' : unit);
  }
  for (std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"})
    if (upper == device) return true;
  if (upper.size() != 4 || (!upper.starts_with(U"COM") && !upper.starts_with(U"LPT"))) return false;
  char32_t digit = upper[3];
  if (digit >= U'0' && digit <= U'9') return true;
  // The superscript digits name devices too, but GBK has no such characters: in a narrow
  // (GBK) text 0xB9, 0xB2 and 0xB3 are lead bytes, and one left alone at the end is no
  // superscript once the name is converted.
  return sizeof(Char) > 1 && (digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3');
}

}  // namespace

bool IsReservedDeviceName(std::string_view base) { return IsDevice(base); }
bool IsReservedDeviceName(std::wstring_view base) { return IsDevice(base); }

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
  if (dot != std::string::npos && IsReservedDeviceName(std::string_view(part).substr(0, dot))) part.insert(0, "_");
  return part;
}

}  // namespace sys
