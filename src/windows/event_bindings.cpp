// Which handler each window and control event runs.
#include <array>

#include "app/startup.h"
#include "platform/runtime.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::AskClose;
using ui::Do;
using ui::Event;
using ui::OnDrop;

// Id 0 stands for the window itself, other ids for a control in it. The wrapper follows the
// handler's shape: Do for plain routines, AskClose for those that answer whether the window may
// close, OnDrop for dropped files. SearchWindowClosing, for one, answers false while a stop is
// still waiting, and StopByButton then carries out the close. ToggleSearch is bound once and
// serves as both start and stop, telling them apart by the button's caption. ServerGrid has
// separate rows for its single and double click.
const std::array kBindings{
    ui::Binding{MainWindow, 0, Event::Created, Do(MainWindowCreated)},
    ui::Binding{MainWindow, 0, Event::MayClose, AskClose(MainWindowClosing)},
    ui::Binding{MainWindow, ClearTasksButton.id, Event::Clicked, Do(ClearTaskList)},
    ui::Binding{MainWindow, DeleteServerButton.id, Event::Clicked, Do(DeleteServerRow)},
    ui::Binding{MainWindow, SearchServersButton.id, Event::Clicked, Do(OpenSearchWindow)},
    ui::Binding{MainWindow, TemplateSettingsButton.id, Event::Clicked, Do(OpenTemplateEditor)},
    ui::Binding{MainWindow, BrowseToolButton.id, Event::Clicked, Do(BrowseForTool)},
    ui::Binding{MainWindow, StartMergeButton.id, Event::Clicked, Do(StartMerge)},
    ui::Binding{MainWindow, ServerGrid.id, Event::DoubleClicked, Do(AddServerAsZone)},
    ui::Binding{MainWindow, ServerGrid.id, Event::Clicked, Do(ServerRowChanged)},
    ui::Binding{MainWindow, TaskGrid.id, Event::DoubleClicked, Do(RemoveZoneRow)},
    ui::Binding{MainWindow, ServerDropTarget.id, Event::FilesDropped, OnDrop(AddDroppedServer)},
    ui::Binding{MainWindow, TaskDropTarget.id, Event::FilesDropped, OnDrop(AddDroppedZone)},
    ui::Binding{SearchWindow, 0, Event::Created, Do(SearchWindowCreated)},
    ui::Binding{SearchWindow, 0, Event::MayClose, AskClose(SearchWindowClosing)},
    ui::Binding{SearchWindow, BrowseFolderButton.id, Event::Clicked, Do(BrowseSearchFolder)},
    ui::Binding{SearchWindow, SearchButton.id, Event::Clicked, Do(ToggleSearch)},
    ui::Binding{TemplateEditorWindow, 0, Event::Created, Do(FillTemplateCombo)},
    ui::Binding{TemplateEditorWindow, EditorTemplateCombo.id, Event::ItemSelected, Do(SelectTemplate)},
    ui::Binding{TemplateEditorWindow, DeleteTemplateButton.id, Event::Clicked, Do(DeleteTemplate)},
    ui::Binding{TemplateEditorWindow, AddTemplateButton.id, Event::Clicked, Do(AddTemplate)},
    ui::Binding{TemplateEditorWindow, TemplateLinesList.id, Event::ItemFocused, Do(TemplateLineSelected)},
    ui::Binding{TemplateEditorWindow, DeleteLineButton.id, Event::Clicked, Do(DeleteTemplateLine)},
    ui::Binding{TemplateEditorWindow, AddLineButton.id, Event::Clicked, Do(AddTemplateLine)},
    ui::Binding{ResultWindow, 0, Event::Created, Do(ShowMergeResult)},
    ui::Binding{ResultWindow, SaveResultButton.id, Event::Clicked, Do(SaveMergeReport)},
};
// The array takes its length from the rows above, so a row lost or added by accident would
// otherwise compile unnoticed. The sum is 13 for MainWindow, 4 for SearchWindow, 7 for
// TemplateEditorWindow and 2 for ResultWindow; change the number together with the rows.
static_assert(kBindings.size() == 26);

const std::array<const ui::WindowSpec*, 4> kWindows{&kMainWindowSpec, &kSearchWindowSpec, &kTemplateEditorWindowSpec,
                                                    &kResultWindowSpec};

}  // namespace

// Both tables have static storage, so they outlive this call.
void RegisterWindows() {
  ui::RegisterTemplates(kWindows);
  ui::RegisterBindings(kBindings);
}

}  // namespace kvt
