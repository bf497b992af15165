#include "common/removal_batch.h"

namespace common {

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

std::string RemovalBatchText(std::string_view programPath, std::string_view programFolder,
                             std::string_view batchPath, std::string_view batchFolder,
                             std::span<const std::string> foldersAfter) {
    const std::string program = BatchQuoted(programPath);
    std::string text = ":Repeat\r\n";
    text += "del " + program + "\r\n";
    text += "if exist " + program + " goto Repeat\r\n";
    text += "rmdir " + BatchQuoted(programFolder) + "\r\n";
    for (const std::string& folder : foldersAfter) text += "rmdir " + BatchQuoted(folder) + " >nul 2>&1\r\n";
    text += "del " + BatchQuoted(batchPath);
    if (!batchFolder.empty()) text += " & rmdir " + BatchQuoted(batchFolder);
    text += "\r\n";
    return text;
}

}  // namespace common
