// Both ends of the program's run.
#pragma once

#include <string>

namespace kvt {

int ProgramEntry();
void InitGlobals();
void FreeGlobals();  // the exit routine
void MainWindowCreated();
bool MainWindowClosing();  // ends the program; never returns

// The settings file: ConfigDir + "配置.ini".
std::string SettingsPath();

}  // namespace kvt
