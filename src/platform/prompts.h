// What asks the operator: message boxes, the open-file dialog and the folder browser.
// Tests install a PromptResponder that records each call and answers it, since nobody is
// there to click.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window_template.h"

namespace ui {

inline constexpr unsigned kStyleError = 16;  // stop icon, OK button
inline constexpr unsigned kStyleInfo = 64;   // information icon, OK button

struct PromptResponder {
  virtual ~PromptResponder() = default;
  virtual int MessageBox(const std::string& text, unsigned style, const std::string& caption) = 0;
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) = 0;
  // The chosen folder, or empty when cancelled.
  virtual std::string BrowseFolder(const std::string& title) = 0;
};

void SetPromptResponder(PromptResponder* responder);  // null: the real dialogs

// Modal to the calling thread's windows; returns the button pressed.
int ShowMessage(std::string_view text, unsigned style, std::string_view caption);
// The program's error message: the text under the caption "错误", stop icon, OK button.
void ShowError(std::string_view text);

// Runs the file dialog of a FileDialog control: its title, its filter (first filter
// chosen), the file and its path must exist, no read-only box; the current folder is not
// restored afterwards.
std::optional<std::string> RunOpenFileDialog(Control dialog);

std::string BrowseForFolder(std::string_view title);

}  // namespace ui
