#include "uninstall/removal_batch.h"

#include "common/removal_batch.h"

namespace uninstall {

std::optional<std::string> ComposeRemovalBatch(std::string_view programPath, std::string_view programFolder,
                                               std::string_view batchPath, std::string_view batchFolder) {
    std::string text = common::RemovalBatchText(programPath, programFolder, batchPath, batchFolder);
    if (text.size() + 1 > REMOVAL_BATCH_CAPACITY) return std::nullopt;
    return text;
}

}  // namespace uninstall
