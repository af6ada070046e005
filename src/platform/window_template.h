// Window templates as data: each window of the program is one WindowSpec with a table of
// ControlSpecs, and the windows are built from them anew at every opening.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "platform/grid_model.h"

namespace ui {

using WindowId = int;

// A control, addressed by its window and its id within that window.
struct Control {
  WindowId window;
  int id;
};

enum class Kind {
  GroupBox,
  Grid,
  Button,
  PictureButton,  // a push button showing an embedded PNG instead of a caption
  Check,
  Label,
  Edit,
  EditableCombo,  // drop-down with an edit field
  ListCombo,      // drop-down list: the operator chooses, cannot type
  ListView,
  Progress,
  DropTarget,  // invisible: makes `target` accept dropped files
  FileDialog,  // invisible: title in `text`, filter in `filter`
  Zipper,      // invisible
};

inline constexpr COLORREF kSystemColour = CLR_INVALID;

struct ListColumn {
  const char* title;
  int width;
  bool centred;
};

struct ControlSpec {
  int id = 0;
  Kind kind = Kind::Label;
  int parent = 0;  // 0: the window; else the id of the group box that holds it
  int x = 0, y = 0, w = 0, h = 0;
  const char* text = "";
  bool disabled = false;
  bool checked = false;
  COLORREF textColour = kSystemColour;
  bool centred = false;    // edit boxes: centred text
  bool multiline = false;  // edit boxes: several wrapped lines, vertical scroll bar
  bool spinner = false;    // edit boxes: up-down arrows on the right edge
  int spinMin = 0, spinMax = 100;
  int above = 0;       // drawn above this overlapping control
  int dropHeight = 0;  // combo boxes: total height with the list dropped
  const grid::Layout* grid = nullptr;
  std::span<const ListColumn> listColumns = {};
  bool fullRowSelect = false;  // list views
  int target = 0;              // drop targets: the control whose window accepts drops
  const char* filter = "";     // file dialogs: "description|pattern|..."
  int pictureResource = 0;     // picture buttons: RCDATA id of a PNG
};

struct WindowSpec {
  WindowId id;
  const char* caption;
  int width, height;  // outer size
  std::span<const ControlSpec> controls;
};

enum class Event { Created, MayClose, Clicked, ItemSelected, ItemFocused, DoubleClicked, FilesDropped };

// A handler of one of three shapes, as the event needs it.
struct Handler {
  void (*action)() = nullptr;
  bool (*mayClose)() = nullptr;
  void (*dropped)(const std::string& text) = nullptr;
};

struct Binding {
  WindowId window;
  int source;  // 0: the window itself
  Event event;
  Handler handler;
};

inline Handler Do(void (*f)()) { return Handler{f, nullptr, nullptr}; }
inline Handler AskClose(bool (*f)()) { return Handler{nullptr, f, nullptr}; }
inline Handler OnDrop(void (*f)(const std::string&)) { return Handler{nullptr, nullptr, f}; }

}  // namespace ui
