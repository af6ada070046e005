// The shared records of the program, alive from start-up to the exit routine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvt {

struct ZoneResult {
  std::string name;
  int32_t hum = 0;
  int32_t mir = 0;
  int32_t hero = 0;
  int32_t id = 0;
};

struct MergeResult {
  std::string mainZone;
  std::vector<ZoneResult> zones;
  std::string dupIds;
  std::string dupChars;
  std::string dupGuilds;
};

extern std::unique_ptr<MergeResult> CurrentMergeResult;
extern std::string ConfigDir;  // ends with a backslash
extern std::string SearchDir;  // empty: all fixed disks
extern std::string ReportText;

}  // namespace kvt
