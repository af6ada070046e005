#include "templates/templates.h"

namespace kvt {

std::unique_ptr<TemplateList> Templates;

void LoadTemplates() {}

}  // namespace kvt
