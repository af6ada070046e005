// Loading the templates at start-up.
#include "templates/templates.h"

#include "app/globals.h"
#include "platform/gbk_text.h"
#include "platform/system.h"

namespace kvt {

void LoadTemplates() {
  // The folder listing matches "*.mm" as Windows does: letter case ignored, in the order
  // the file system lists the files.
  for (const std::string& file : sys::ListFolder(ConfigDir + "*" + kTemplateExtension, false)) {
    std::string name = gbk::Left(file, static_cast<int>(file.size()) - 3);
    std::string bytes = sys::ReadWholeFile(ConfigDir + file).value_or("");
    AppendTemplate({name, ParseTemplateFile(bytes)});
  }
}

}  // namespace kvt
