#pragma once
// Starts the removal batch of a program (Win32), hidden, at idle priority and from the root
// folder, while this program raises its own priority to end first. The interpreter gets a
// console of its own that nobody sees (CREATE_NO_WINDOW), never the caller's: nothing it
// writes reaches a console that started the program.
//
// Where the batch goes: at preferredPath (the root of the current drive) only when that file
// can be made new there (any file of that name is deleted first, then the batch is created
// exclusively) with a DACL that gives only the running account, SYSTEM and the administrators
// access. Otherwise it goes into a new folder of its own under the temporary folder, with the
// same protected DACL, and removes that folder at its end. The command interpreter reads a
// batch line by line as it runs, so nobody else may be able to write to it.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

// The batch text for a batch at batchPath; batchFolder is the folder it made for itself (empty
// when it lies at the preferred path). Nothing when no text can be made.
using RemovalBatchComposer =
    std::function<std::optional<std::string>(const std::string& batchPath, const std::string& batchFolder)>;

bool StartRemovalBatch(const std::string& preferredPath, const RemovalBatchComposer& compose);

// Sets this program's environment variables that the batch text of these paths names
// (common::RemovalBatchVariables), so that the interpreter inherits them: a composer calls it
// with the paths it writes.
void ExportRemovalBatchVariables(std::string_view programPath, std::string_view programFolder,
                                 std::string_view batchPath, std::string_view batchFolder,
                                 std::span<const std::string> foldersAfter = {});

// The prefix of a batch's own folder under the temporary folder.
inline constexpr const char* REMOVAL_BATCH_FOLDER_PREFIX = "Vantoril Removal ";

}  // namespace common
