// What the runtime's own files share about open windows.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/handles.h"
#include "platform/window_template.h"

namespace ui {

struct OpenWindow {
  const WindowSpec* spec = nullptr;
  HWND hwnd = nullptr;
  DWORD thread = 0;
  std::vector<std::pair<int, HWND>> controls;
  std::vector<std::pair<int, HWND>> spinners;  // edit id, up-down control
  std::vector<HWND> disabledByThis;            // what this dialog disabled while it is open
  std::vector<GdiObject<HBITMAP>> bitmaps;
  bool building = true;
  int quiet = 0;                    // program changes under way: they raise no event
  std::function<void()> repeating;  // RepeatOnWindowThread's routine, run by the window's timer

  HWND ControlHandle(int id) const;
};

OpenWindow* FindOpenWindow(WindowId id);

// The owner of a message box or dialog shown by the calling thread: its active window of
// the program, or else its latest enabled one (the dialog on top), so that the box is modal
// to the program's windows whichever program is in front. Null on a thread that has no
// window of the program, such as a worker: its box then holds up only that thread.
HWND PromptOwner();

// Runs f with the window's events held back, for changes the program makes itself.
void WithQuietWindow(WindowId id, const std::function<void()>& f);

const ControlSpec* ControlSpecOf(Control c);

}  // namespace ui
