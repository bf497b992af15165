// Fuzzes the reading of an uninstaller data block: the field split, the list walks, the entry
// forms and the registry entries, with a single-byte and a double-byte code page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fake_folders.h"
#include "uninstall/list_entry.h"
#include "uninstall/paths.h"
#include "uninstall/registry_entry.h"
#include "uninstall/removal_batch.h"
#include "uninstall/uninstall_block.h"

using namespace uninstall;
using namespace format::uninstaller_block;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the code page and whether the area is the full 10000 bytes.
    const bool doubleByte = data[0] & 1;
    const bool fullArea = data[0] & 2;
    ++data;
    --size;
    const AnsiCodePage codePage = doubleByte ? ShiftJisLikeCodePage() : AnsiCodePage();
    // An exactly sized copy, so that any read beyond it is caught.
    const std::size_t areaSize = fullArea ? STRING_AREA_SIZE : (size < STRING_AREA_SIZE ? size : STRING_AREA_SIZE);
    std::vector<char> area(areaSize, 0);
    if (!area.empty()) std::memcpy(area.data(), data, size < areaSize ? size : areaSize);

    const UninstallData block = ReadUninstallData(area.data(), area.size());
    FakeFolders folders;
    std::size_t total = 0;
    ForEachListEntry(block.FileList(), FILE_LIST_SEPARATOR, codePage, [&](std::string_view entry) {
        if (auto path = ResolveEntry(entry, folders, codePage)) {
            if (path->size() > MAX_PATH_LENGTH) __builtin_trap();
            total += IsProgramPath(*path);
            total += FolderOfPath(*path, codePage).size();
        }
    });
    ForEachListEntry(block.RegistryList(), REGISTRY_LIST_SEPARATOR, codePage, [&](std::string_view entry) {
        if (auto parsed = ParseRegistryEntry(entry, codePage)) {
            if (parsed->subkey.empty()) __builtin_trap();
            total += parsed->value.size();
        }
    });
    for (const Field field : {Field::DesktopLinks, Field::SendToLinks, Field::StartMenuLinks, Field::StartupLinks})
        ForEachListEntry(block[field], LINK_LIST_SEPARATOR, codePage,
                         [&](std::string_view entry) { total += JoinPath("C:\\Desktop", entry).size(); });
    if (auto batch = ComposeRemovalBatch(block.GroupName(), block.Title(), REMOVAL_BATCH_PATH))
        if (batch->size() >= REMOVAL_BATCH_CAPACITY) __builtin_trap();
    return total == static_cast<std::size_t>(-1);
}
