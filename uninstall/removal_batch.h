#pragma once
// The text of the hidden batch file that deletes the uninstaller once it has ended, then its
// folder (when empty), then the batch file itself.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace uninstall {

inline constexpr std::string_view REMOVAL_BATCH_PATH = "\\btremov.bat";
// The batch text and its terminating zero fit this many bytes.
inline constexpr std::size_t REMOVAL_BATCH_CAPACITY = 1000;

// Six quiet lines (common/removal_batch.h), each ended by CR LF. A "%" in a path is written "%%", since the command
// interpreter would otherwise expand it. A batch in a folder of its own (batchFolder) removes
// that folder too. Nothing when the text would not fit the capacity.
// foldersAfter: the created folders above the program's folder, deepest first; those that
// would not fit the capacity are left out, the topmost first.
std::optional<std::string> ComposeRemovalBatch(std::string_view programPath, std::string_view programFolder,
                                               std::string_view batchPath, std::string_view batchFolder = {},
                                               std::span<const std::string> foldersAfter = {});

}  // namespace uninstall
