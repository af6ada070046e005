// The server search's own routines; its window handlers are in windows/handlers.h.
#pragma once

#include <string>

namespace kvt {

// The search thread's routine: walks the folder in SearchPathEdit, or every fixed disk when
// it is empty, then saves the server list and closes SearchWindow unless it was stopped.
void SearchJob();

// Appends a server-list row for every server folder below `dir` (which ends with a
// backslash), depth first, each folder after everything below it.
void SearchFolder(const std::string& dir);

// Asks a running search to stop and returns once its thread has ended, with the window
// thread's messages handled meanwhile. Window thread only.
void StopSearch();

}  // namespace kvt
