// The merge job: the click that starts it on the GUI thread, and the job itself on the
// merge thread, which merges the secondary zones of the task list into the main zone one
// after the other by running the outside merge tool once per zone.
#pragma once

namespace kvt {

// Click handler of StartMergeButton: checks the task list and the tool path, locks the
// eleven controls and starts the merge thread. Returns at once.
void StartMerge();

// The routine of the merge thread: the set-up, one pass per secondary zone and, when every
// pass has run, ResultWindow as a dialog. Stops where it stands once the program is ending.
void RunMergeJob();

}  // namespace kvt
