#pragma once
// The install sequence, the same for every face: files (after the cabinets), the program
// group and shortcuts, the uninstaller, and, when no file waits for a restart,
// self-registration and the registry values; when files wait, what the resume run needs and
// its command in RunOnce, before the installation is committed. Then, once the user (or the
// unattended run) has finished: the restart for the resume run, or the launch of the
// application.
#include "install/actions/install_face.h"

enum class SequenceEnd {
    Completed,  // everything ran; files may wait for a restart (PendingReplacements)
    Failed,     // stopped by a failure, already reported through the face
    Cancelled,  // stopped because the user asked (CancelRequested)
};

SequenceEnd RunInstallSequence();

// Makes sure the chosen install folder can be written (a probe file is copied there and
// deleted, which creates the folder). 0 when it can't.
int PrepareInstallFolder(const char* folder);

// Restarts Windows, which runs the resume command.
void RestartWindows();

// Starts LaunchProgram as the package describes; failures are silent.
void LaunchApplication();
