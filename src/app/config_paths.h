// The data folder and the settings file, as plain texts.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// The data folder under the program folder, always with a trailing backslash. A program in
// the root of a drive has the folder "C:" and gets "C:\Config\".
std::string ConfigDirOf(std::string_view programFolder);

// The settings file and its one section.
inline constexpr char kSettingsFile[] = "配置.ini";
inline constexpr char kSettingsSection[] = "配置";

// The server list as the last search left it, in ConfigDir.
inline constexpr char kServerListCacheFile[] = "本地版本列表缓存.data";

// What a server's name or port shows when its Config.ini does not give it.
inline constexpr char kReadFailed[] = "读取失败";

// An on/off setting is on exactly when its value is "1".
bool SettingIsOn(std::string_view value);
inline const char* SettingOf(bool on) { return on ? "1" : "0"; }

}  // namespace kvt
