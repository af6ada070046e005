// Starting and ending the outside merge tool's process.
#pragma once

#include <windows.h>

#include <string>

namespace kvt {

// Runs the command line hidden, with no working folder of its own (the tool inherits the
// current folder), and without waiting for its end: returns once the new process waits
// for input, at the latest after 1,000 ms. False when the program could not be started.
bool StartToolHidden(const std::string& commandLine);

// Ends the process with exit code 0 and waits, for a few seconds at most, until it has
// gone, so that its window cannot be taken for the next instance's.
bool EndProcessById(DWORD processId);

}  // namespace kvt
