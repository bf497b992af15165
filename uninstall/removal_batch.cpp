#include "uninstall/removal_batch.h"

namespace uninstall {

namespace {

std::string BatchQuoted(std::string_view path) {
    std::string text = "\"";
    for (char c : path) {
        text += c;
        if (c == '%') text += '%';
    }
    text += '"';
    return text;
}

}  // namespace

std::optional<std::string> ComposeRemovalBatch(std::string_view programPath, std::string_view programFolder,
                                               std::string_view batchPath) {
    const std::string program = BatchQuoted(programPath);
    std::string text = ":Repeat\r\n";
    text += "del " + program + "\r\n";
    text += "if exist " + program + " goto Repeat\r\n";
    text += "rmdir " + BatchQuoted(programFolder) + "\r\n";
    text += "del " + BatchQuoted(batchPath) + "\r\n";
    if (text.size() + 1 > kRemovalBatchCapacity) return std::nullopt;
    return text;
}

}  // namespace uninstall
