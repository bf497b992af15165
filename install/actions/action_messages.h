#pragma once
// The actions' way to the user and to the log: every question and error goes to the face of
// the run (the wizard, or the unattended run), and every one of them to the log as well.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/run_log.h"
#include "install/actions/install_face.h"

using common::RunLog;
using common::WindowsErrorText;

// The face of this run. A run that has set none (a tool, a test) gets one that shows nothing
// and answers OK, as a suppressed message does.
InstallFace& Face();

// Asks a question that shows a path (path may be null); logs question and answer.
int Ask(MessageCode code, const char* path);
// Reports an error; the log gets the message's text, the path, and the Windows error (by
// default the last one, taken where the call is made, before anything else can change it).
int Report(MessageCode code, const char* path = nullptr, DWORD windowsError = GetLastError());

// A line in the run's log, when one was asked for.
void LogEvent(std::string_view text);
void FlushLog();
