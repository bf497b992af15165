#pragma once
// What the installation actions need of the setup program, for tests under Wine: Program()
// with fixed macro folders, and a ShowMessage that records each message and answers from a
// script.
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "install/core/setup_program.h"
#include "tests/support/win32_helpers.h"

namespace actions_test {

struct ShownMessage {
    int code;
    std::string path;  // MessagePath when the message was shown
};

// Messages shown since the last Reset, and the answers still to give (1 when none is left).
std::vector<ShownMessage>& Shown();
std::deque<int>& Answers();

// A fresh program state: empty package (every setting 0), InstallFolder and WorkFolder as
// given, macros over the real system folders.
void ResetProgram(const std::string& workFolder, const std::string& installFolder);

// A scratch folder of its own (C:\...\vt-actions\<name>), emptied first.
std::string ScratchFolder(const std::string& name);
using test_support::RemoveTree;

bool WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// A package string table that outlives the test: InstallFileList, SelfRegisterList and
// CabinetNames (NUL-separated) point into it.
void SetPackageStrings(const std::string& fileList, const std::string& selfRegisterList = "",
                       const std::vector<std::string>& cabinetNames = {});
void SetRegistryText(const std::string& text);

}  // namespace actions_test
