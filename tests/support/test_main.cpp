// Entry point of the Windows tests: the runtime is started once, as the program does.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/runtime.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ui::PlatformStartup();
  return RUN_ALL_TESTS();
}
