// The data block of the uninstaller, empty as built: the marker, then zeros. The vendor's
// filler finds the marker in the executable file and writes the lists and texts in place, so
// the block must live in initialised, file-backed data and be read at run time, never folded
// into the code as the compiler sees it here.
#include "uninstall/uninstall_block.h"

namespace uninstall {

namespace layout = format::uninstaller_block;

extern "C" {
__attribute__((used, aligned(16))) char UninstallBlock[layout::BLOCK_SIZE] = {
    layout::MARKER_BYTE, layout::MARKER_BYTE, layout::MARKER_BYTE, layout::MARKER_BYTE};
}

UninstallData LoadUninstallData() {
    const char* block = UninstallBlock;
    asm volatile("" : "+r"(block));  // the bytes are whatever the file holds
    return layout::ReadUninstallData(block + layout::STRING_AREA_OFFSET, layout::STRING_AREA_SIZE);
}

}  // namespace uninstall
