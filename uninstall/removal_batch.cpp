/*
 * Composes the batch text, dropping folders from the end of foldersAfter one at a time until the
 * text fits REMOVAL_BATCH_CAPACITY.
 */
#include "uninstall/removal_batch.h"

#include "common/removal_batch.h"

namespace uninstall {

std::optional<std::string> ComposeRemovalBatch(std::string_view programPath, std::string_view programFolder,
                                               std::string_view batchPath, std::string_view batchFolder,
                                               std::span<const std::string> foldersAfter) {
    for (size_t count = foldersAfter.size();; --count) {
        std::string text =
            common::RemovalBatchText(programPath, programFolder, batchPath, batchFolder, foldersAfter.first(count));
        // The +1 counts the terminating zero; if the text is still too long once every folder is
        // dropped, nothing is returned.
        if (text.size() + 1 <= REMOVAL_BATCH_CAPACITY) return text;
        if (count == 0) return std::nullopt;
    }
}

}  // namespace uninstall
