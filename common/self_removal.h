#pragma once
// Starts the removal batch of a program (Win32): writes the text to batchPath and runs it
// hidden, at idle priority and from the root folder, while this program raises its own
// priority to end first.
#include <string>

namespace common {

bool StartRemovalBatch(const std::string& batchPath, const std::string& text);

}  // namespace common
