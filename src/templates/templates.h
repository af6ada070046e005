// The merge-text templates: named lists of text files inside a server folder.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvt {

struct MergeTemplate {
  std::string name;
  std::vector<std::string> lines;
};

// The ordered list of templates, positions counted from 1. The lock is held by every change
// and by the merge job while it takes one template's lines.
struct TemplateList {
  std::mutex lock;
  std::vector<MergeTemplate> items;
};

extern std::unique_ptr<TemplateList> Templates;

// Fills Templates and TemplateCombo from the template files of ConfigDir.
void LoadTemplates();

}  // namespace kvt
