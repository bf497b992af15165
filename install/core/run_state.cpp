#include "install/core/run_state.h"

SilentLevel SilentLevelOf(int value) {
    if (value >= static_cast<int>(SilentLevel::Nothing)) return SilentLevel::Nothing;
    if (value == static_cast<int>(SilentLevel::ProgressOnly)) return SilentLevel::ProgressOnly;
    return SilentLevel::Wizard;
}

RunResult ResultOfUnfinishedRun(const RunState& state) {
    if (state.InstallFailed) return RunResult::Failed;
    // Complete, unless files were left waiting for a restart that the user then refused.
    if (state.InstallCompleted && state.PendingReplacements.empty()) return RunResult::Installed;
    if (state.InstallStarted) return RunResult::CancelledWhileInstalling;
    return RunResult::CancelledBeforeInstall;
}
