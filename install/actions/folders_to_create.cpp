#include "install/actions/folders_to_create.h"

#include <string>

std::vector<size_t> FolderCreationPoints(std::string_view path, const common::AnsiCodePage& codePage) {
    std::vector<size_t> points;
    if (path.empty()) return points;
    std::string text(path);
    if (codePage.FindLast(text, '\\') + 1 != text.size()) text.push_back('\\');
    bool rootSkipped = false;
    // The two characters before the current one; a double-byte character counts as '\0', so
    // that its trail byte is never taken for a separator or a ".".
    char previous = '\0';
    char beforePrevious = '\0';
    for (size_t i = 0, size = 0; i < text.size(); i += size) {
        size = codePage.CharSize(text, i);
        const char c = size == 1 ? text[i] : '\0';
        const bool separator = c == '\\' && i != 0;
        const bool skipped = previous == '\\' || (previous == '.' && (i == 1 || beforePrevious == '\\'));
        beforePrevious = previous;
        previous = c;
        if (!separator || skipped) continue;
        if (!rootSkipped) {  // the drive part, or the server of a network path
            rootSkipped = true;
            continue;
        }
        points.push_back(i);
    }
    return points;
}
