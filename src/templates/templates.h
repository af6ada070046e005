// The merge-text templates: named lists of text files inside a server folder, each kept in
// a file of its own in ConfigDir.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

struct MergeTemplate {
  std::string name;
  std::vector<std::string> lines;
};

// The ordered list of templates; positions count from 1. The lock is held by every change
// and by the merge job while it takes one template's lines.
struct TemplateList {
  std::mutex lock;
  std::vector<MergeTemplate> items;
};

extern std::unique_ptr<TemplateList> Templates;

// The operations on Templates. Each takes the lock; a position outside 1..count changes
// nothing and reads nothing.
int TemplateCount();
std::optional<MergeTemplate> TemplateAt(int pos);
void AppendTemplate(MergeTemplate t);
void RemoveTemplateAt(int pos);
void AppendTemplateLine(int pos, const std::string& line);
void RemoveTemplateLines(int pos, const std::string& line);  // every line equal to it
// The lines of one template, taken in one go for a merge pass.
std::optional<std::vector<std::string>> TemplateLinesAt(int pos);

// The template file: ConfigDir + name + ".mm".
inline constexpr char kTemplateExtension[] = ".mm";

// The lines of a template file's bytes: up to the first NUL, split at CR LF. A lead byte
// left without its trail byte at the end of that text is dropped; the writers drop it
// from any line too, so that what they write reads back as the same lines.
std::vector<std::string> ParseTemplateFile(std::string_view bytes);
// A new template's file is empty. After a line has been added: every line but the last
// followed by CR LF, then the last one alone. After a line has been removed: every line
// followed by CR LF.
std::string TemplateFileAfterAdding(const std::vector<std::string>& lines);
std::string TemplateFileAfterRemoving(const std::vector<std::string>& lines);

// Fills Templates from the template files of ConfigDir, in the order they are listed.
void LoadTemplates();

}  // namespace kvt
