/*
 * Works on text alone, so no folder is checked or created here.
 */
#include "app/config_paths.h"

namespace kvt {

std::string ConfigDirOf(std::string_view programFolder) {
  std::string dir(programFolder);
  dir += "\\Config\\";
  return dir;
}

bool SettingIsOn(std::string_view value) { return value == "1"; }

}  // namespace kvt
