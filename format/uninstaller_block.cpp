#include "format/uninstaller_block.h"

#include <cstring>

namespace format::uninstaller_block {

UninstallData ReadUninstallData(const char* area, std::size_t size) {
    UninstallData data;
    std::size_t position = 0;
    for (auto& field : data.fields) {
        if (position >= size) break;  // this field and the rest stay empty
        const void* zero = std::memchr(area + position, 0, size - position);
        const std::size_t end = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - area) : size;
        field = std::string_view(area + position, end - position);
        position = end + 1;
    }
    // After the twelve strings: one zero, then the records when the area holds any.
    if (position < size && area[position] == '\0') {
        ++position;
        const std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(area) + position, size - position);
        data.recordsDamaged = ReadExtensionRecords(rest, data.records) == ExtensionProblem::Truncated;
    }
    return data;
}

}  // namespace format::uninstaller_block
