#include "install/actions/removal_batch.h"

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

namespace {

std::string Quoted(std::string_view path) {
    std::string text = "\"";
    for (char c : path) {
        if (c == '%') text.push_back('%');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

}  // namespace

std::string SelfRemovalBatchText(std::string_view exePath, size_t folderEnd) {
    const std::string_view folder = exePath.substr(0, folderEnd < exePath.size() ? folderEnd : exePath.size());
    const std::string exe = Quoted(exePath);
    std::string text = ":Repeat\r\n";
    text += "del " + exe + "\r\n";
    text += "if exist " + exe + " goto Repeat\r\n";
    text += "rmdir " + Quoted(folder) + "\r\n";
    text += "del " + Quoted(REMOVAL_BATCH_PATH) + "\r\n";
    return text;
}
