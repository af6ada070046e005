// The zone name made into one component of a file name, checked in the two names the
// program builds from it: the backup archive and the merge report.
#include <cstring>

#include "fuzz_check.h"
#include "platform/file_names.h"

namespace {

// "合区结果.txt" in GBK.
constexpr char kReportSuffix[] = "\xBA\xCF\xC7\xF8\xBD\xE1\xB9\xFB.txt";
constexpr char kArchiveSuffix[] = "_202612212359591.zip";

bool IsGbkPair(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

bool IsAllowedAscii(unsigned char b) { return b >= 0x20 && b < 0x80 && std::strchr("<>:\"/\\|?*", b) == nullptr; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsDevice(std::string base) {
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = Upper(base);
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == d) return true;
  for (const char* d : {"COM", "LPT"})
    for (char k = '0'; k <= '9'; ++k)
      if (base == std::string(d) + k) return true;
  return false;
}

// Made only of whole GBK characters and ASCII bytes allowed in a name: no separator, no
// drive colon, no wildcard, no control byte, no byte that the ANSI conversion could pair up.
bool IsMadeOfNameCharacters(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80) {
      if (i + 1 >= name.size() || !IsGbkPair(b, static_cast<unsigned char>(name[i + 1]))) return false;
      ++i;
    } else if (!IsAllowedAscii(b)) {
      return false;
    }
  }
  return true;
}

void CheckFileName(const std::string& name) {
  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(IsMadeOfNameCharacters(name));
  FUZZ_CHECK(!IsDevice(name.substr(0, name.find('.'))));
  FUZZ_CHECK(name.back() != '.' && name.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string zone(reinterpret_cast<const char*>(data), size);
  const std::string part = sys::ArchiveNamePart(zone);
  FUZZ_CHECK(IsMadeOfNameCharacters(part));
  // Every byte is kept or replaced, one for one, behind at most one added '_'.
  FUZZ_CHECK(part.size() == zone.size() || (part.size() == zone.size() + 1 && part[0] == '_'));
  // A name that is one already stays as it is, unless it would name a device.
  if (IsMadeOfNameCharacters(zone) && !IsDevice(zone.substr(0, zone.find('.')))) FUZZ_CHECK(part == zone);
  CheckFileName(part + kArchiveSuffix);
  CheckFileName(part + kReportSuffix);
  FUZZ_CHECK(sys::IsReservedDeviceName(zone) == IsDevice(zone));
  return 0;
}
