// The handlers bound to the windows' events.
#pragma once

#include <string>

#include "merge/merge_job.h"  // StartMerge

namespace kvt {

// Server list and task list (MainWindow).
void AddServerAsZone();
void ServerRowChanged();
void AddDroppedServer(const std::string& dropped);
void DeleteServerRow();
void AddDroppedZone(const std::string& dropped);
void RemoveZoneRow();
void ClearTaskList();
void BrowseForTool();

// Server search (SearchWindow).
void OpenSearchWindow();
void SearchWindowCreated();
bool SearchWindowClosing();
void BrowseSearchFolder();
void ToggleSearch();

// Template editor (TemplateEditorWindow).
void OpenTemplateEditor();
void FillTemplateCombo();
void SelectTemplate();
void DeleteTemplate();
void AddTemplate();
void TemplateLineSelected();
void DeleteTemplateLine();
void AddTemplateLine();

// Result window.
void ShowMergeResult();
void SaveMergeReport();

}  // namespace kvt
