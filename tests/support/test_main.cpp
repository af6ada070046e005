// Entry point of the Windows tests: the runtime is started once, as the program does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/runtime.h"

int main(int argc, char** argv) {
  // Unbuffered, so that a test killed for taking too long still shows how far it came.
  setvbuf(stdout, nullptr, _IONBF, 0);
  testing::InitGoogleTest(&argc, argv);
  ui::PlatformStartup();
  return RUN_ALL_TESTS();
}
