// The application runtime: window templates turned into windows, the event loop, dialog
// mode, closing from code, worker access to controls and the end of the program.
#pragma once

#include <windows.h>

#include <functional>
#include <span>
#include <string>

#include "platform/window_template.h"

namespace ui {

// Registers the window classes, initialises the common controls and makes the program's
// folder the current folder.
void PlatformStartup();

// The templates and the event bindings, given once before the first window opens.
void RegisterTemplates(std::span<const WindowSpec* const> windows);
void RegisterBindings(std::span<const Binding> bindings);

// Builds the start window (its created event runs before it is first shown) and shows it.
bool LoadStartWindow(WindowId id);

// Dispatches events until no window of the program is left.
void RunEventLoop();

// Opens the window as a dialog: every other open window of the program is disabled until
// it closes, and the call returns only then. A window that is open already is restored and
// activated instead.
void OpenDialog(WindowId id);

// Closes the window without asking its may-close handler, on the window's own thread,
// from any thread. Returns at once.
void CloseFromCode(WindowId id);

bool IsOpen(WindowId id);
HWND WindowHandle(WindowId id);  // null when the window is not open

// Handles the messages waiting for the calling thread.
void ProcessPendingEvents();

// Runs f on the thread that owns the window while the caller waits. Does nothing (and
// returns false) when the window is not open, or when the program is ending.
bool RunOnWindowThread(WindowId id, const std::function<void()>& f);

// Runs f later on the calling thread's event loop (queued behind what is waiting).
void PostToThisThread(std::function<void()> f);

// Runs tick on the window's thread about every `milliseconds` while the window is open,
// until StopRepeating or the window closes; a window has one such routine at most, and a
// new one replaces it. Call on the window's thread.
bool RepeatOnWindowThread(WindowId id, UINT milliseconds, std::function<void()> tick);
void StopRepeating(WindowId id);

// The exit routines run, in the order of their registration, in EndProgram.
void RegisterExitRoutine(void (*routine)());

// Ends the program: stops the worker threads, runs the exit routines and ends the process
// with the code.
[[noreturn]] void EndProgram(int code);

// True once EndProgram has begun; workers test it and stop.
bool ProgramEnding();

// The window of a control, null when its window is not open or it has none.
HWND ControlWindow(Control c);

}  // namespace ui
