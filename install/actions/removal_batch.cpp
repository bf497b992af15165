/*
 * Finds where an executable's folder ends in its path, stepping over double-byte characters, and
 * builds from that the batch text that removes the executable and its folder.
 */
#include "install/actions/removal_batch.h"

#include "common/removal_batch.h"

size_t LastSeparator(std::string_view path, bool (*isLeadByte)(unsigned char)) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (isLeadByte && isLeadByte(c) && i + 1 < path.size()) {
            ++i;  // the trail byte may look like "\"
            continue;
        }
        if (c == '\\') last = i;
    }
    return last;
}

std::string SelfRemovalBatchText(std::string_view exePath, size_t folderEnd, std::string_view batchPath,
                                 std::string_view batchFolder) {
    // A folderEnd at or past the path's end, npos included, makes the folder the whole path.
    const std::string_view folder = exePath.substr(0, folderEnd < exePath.size() ? folderEnd : exePath.size());
    return common::RemovalBatchText(exePath, folder, batchPath, batchFolder);
}
