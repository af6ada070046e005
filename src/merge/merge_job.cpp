// The merge job: StartMerge on the GUI thread and RunMergeJob on the merge thread.
#include "windows/handlers.h"

namespace kvt {

void StartMerge() {}

}  // namespace kvt
