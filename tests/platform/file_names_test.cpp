// Which names Windows takes for devices, in both forms of the one rule.
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeviceNames, OneTableForNarrowAndWideNames) {
  struct Case {
    const wchar_t* name;
    bool device;
  } cases[] = {
      {L"CON", true},   {L"con", true},       {L"Con  ", true},      {L"PRN", true},       {L"AUX", true},
      {L"NUL", true},   {L"CONIN$", true},    {L"conout$", true},    {L"COM0", true},      {L"com1", true},
      {L"LPT9", true},  {L"COM\u00B9", true}, {L"LPT\u00B2", true},  {L"COM\u00B3", true}, {L"", false},
      {L"CO", false},   {L"CONSOLE", false},  {L"COM10", false},     {L"COM", false},      {L"LPTA", false},
      {L" CON", false}, {L"CON_", false},     {L"COM\u2074", false}, {L"NULL", false},     {L"CONIN", false},
  };
  for (const Case& c : cases) {
    std::wstring wide = c.name;
    SCOPED_TRACE(std::string(wide.begin(), wide.end()));
    EXPECT_EQ(sys::IsReservedDeviceName(std::wstring_view(wide)), c.device);
    bool ascii = true;
    for (wchar_t ch : wide) ascii = ascii && ch < 0x80;
    if (ascii) {
      EXPECT_EQ(sys::IsReservedDeviceName(std::string(wide.begin(), wide.end())), c.device);
    }
  }
  // GBK has no superscript digits: their byte values are lead bytes there.
  for (const char* gbk : {"COM\xB9", "LPT\xB2", "COM\xB3", "COM\xB2\xA1"})
    EXPECT_FALSE(sys::IsReservedDeviceName(std::string(gbk))) << gbk;
}

TEST(ArchiveNamePart, DeviceNamesBeforeTheFirstDotGetALeadingUnderscore) {
  struct Case {
    const char* zone;
    const char* part;
  } cases[] = {
      {"CON.x", "_CON.x"}, {"conin$.a.b", "_conin$.a.b"}, {"COM1 .z", "_COM1 .z"}, {"CONSOLE.x", "CONSOLE.x"},
      {"CON", "CON"},  // the suffix that follows makes it no device
      {"a/b", "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::ArchiveNamePart(c.zone), c.part) << c.zone;
}

}  // namespace
