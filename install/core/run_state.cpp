#include "install/core/run_state.h"

Outcome ResultOfUnfinishedRun(const RunState& state) {
    if (state.AnotherRunActive) return Outcome::AnotherRunActive;
    if (state.InstallFailed) return Outcome::Failed;
    // Complete, unless files were left waiting for a restart that the user then refused.
    if (state.InstallCompleted && state.PendingReplacements.empty()) return Outcome::Installed;
    if (state.InstallStarted) return Outcome::CancelledWhileInstalling;
    return Outcome::CancelledBeforeInstall;
}
