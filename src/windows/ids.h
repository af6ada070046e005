// The program's four windows and their controls.
#pragma once

#include "platform/window_template.h"

namespace kvt {

// The numbers 1 to 4 also set the hundreds of the control ids below: MainWindow's controls run
// from 100, SearchWindow's from 200, TemplateEditorWindow's from 300, ResultWindow's from 400. A
// new control takes the next free number in its window's block, so an id is never shared between
// two windows.
inline constexpr ui::WindowId MainWindow = 1;
inline constexpr ui::WindowId SearchWindow = 2;
inline constexpr ui::WindowId TemplateEditorWindow = 3;
inline constexpr ui::WindowId ResultWindow = 4;

// MainWindow
inline constexpr ui::Control ServerGroup{MainWindow, 100};
inline constexpr ui::Control ServerGrid{MainWindow, 101};
// A drop target has no rectangle of its own; its template entry names ServerGrid as the control
// that takes the drop.
inline constexpr ui::Control ServerDropTarget{MainWindow, 102};
inline constexpr ui::Control BackupZipper{MainWindow, 103};
inline constexpr ui::Control TaskGroup{MainWindow, 104};
inline constexpr ui::Control TaskGrid{MainWindow, 105};
inline constexpr ui::Control TaskDropTarget{MainWindow, 106};
inline constexpr ui::Control ToolFileDialog{MainWindow, 107};
inline constexpr ui::Control DeleteServerButton{MainWindow, 108};
inline constexpr ui::Control SearchServersButton{MainWindow, 109};
inline constexpr ui::Control ClearTasksButton{MainWindow, 110};
// Holds the same template names as EditorTemplateCombo, in the same order. AddTemplate and
// DeleteTemplate change both combos by position, so an entry put into one alone would make a later
// deletion remove the wrong name from the other.
inline constexpr ui::Control TemplateCombo{MainWindow, 111};
inline constexpr ui::Control TemplateSettingsButton{MainWindow, 112};
inline constexpr ui::Control ToolPathLabel{MainWindow, 113};
inline constexpr ui::Control ToolPathEdit{MainWindow, 114};
inline constexpr ui::Control BrowseToolButton{MainWindow, 115};
inline constexpr ui::Control StartMergeButton{MainWindow, 116};
inline constexpr ui::Control CleanCheck{MainWindow, 117};
// This field and MinLevelEdit lie on top of CleanCheck, over the gaps left in its text, so moving
// or rewording the check means moving both.
inline constexpr ui::Control MinDaysEdit{MainWindow, 118};
inline constexpr ui::Control MinLevelEdit{MainWindow, 119};
inline constexpr ui::Control BackupCheck{MainWindow, 120};
inline constexpr ui::Control MergeProgress{MainWindow, 121};

// SearchWindow
inline constexpr ui::Control SearchPathLabel{SearchWindow, 200};
// The folder picture's resource is numbered 201 too. Resources and controls are looked up
// separately, so the two do not clash.
inline constexpr ui::Control SearchPathEdit{SearchWindow, 201};
inline constexpr ui::Control BrowseFolderButton{SearchWindow, 202};
inline constexpr ui::Control SearchStatusLabel{SearchWindow, 203};
inline constexpr ui::Control SearchButton{SearchWindow, 204};

// TemplateEditorWindow
inline constexpr ui::Control TemplateManageGroup{TemplateEditorWindow, 300};
// Row r of this combo is position r + 1 in Templates: choosing the first row, 0, gives position 1.
inline constexpr ui::Control EditorTemplateCombo{TemplateEditorWindow, 301};
inline constexpr ui::Control DeleteTemplateButton{TemplateEditorWindow, 302};
inline constexpr ui::Control TemplateNameEdit{TemplateEditorWindow, 303};
inline constexpr ui::Control AddTemplateButton{TemplateEditorWindow, 304};
inline constexpr ui::Control TemplateLinesGroup{TemplateEditorWindow, 305};
inline constexpr ui::Control TemplateLinesList{TemplateEditorWindow, 306};
inline constexpr ui::Control DeleteLineButton{TemplateEditorWindow, 307};
inline constexpr ui::Control AddLineButton{TemplateEditorWindow, 308};
inline constexpr ui::Control TextFileDialog{TemplateEditorWindow, 309};

// ResultWindow
inline constexpr ui::Control DbChangesGroup{ResultWindow, 400};
inline constexpr ui::Control DbChangesList{ResultWindow, 401};
inline constexpr ui::Control DupIdsGroup{ResultWindow, 402};
inline constexpr ui::Control DupCharsGroup{ResultWindow, 403};
inline constexpr ui::Control DupGuildsGroup{ResultWindow, 404};
inline constexpr ui::Control DupIdsEdit{ResultWindow, 405};
inline constexpr ui::Control DupCharsEdit{ResultWindow, 406};
inline constexpr ui::Control DupGuildsEdit{ResultWindow, 407};
inline constexpr ui::Control SaveResultButton{ResultWindow, 408};

// The folder picture of BrowseFolderButton (RCDATA).
inline constexpr int kFolderPictureResource = 201;

// Templates of the four windows.
extern const ui::WindowSpec kMainWindowSpec;
// The extern is needed: a const at namespace scope is otherwise private to its source file. Each
// defining file includes this header, so its definition takes the external linkage declared here.
extern const ui::WindowSpec kSearchWindowSpec;
extern const ui::WindowSpec kTemplateEditorWindowSpec;
extern const ui::WindowSpec kResultWindowSpec;

// Registers the templates and the event bindings with the runtime.
void RegisterWindows();

}  // namespace kvt
