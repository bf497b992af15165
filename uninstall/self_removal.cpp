#include "uninstall/self_removal.h"

#include <string>

#include "common/self_removal.h"
#include "uninstall/paths.h"
#include "uninstall/removal_batch.h"
#include "uninstall/win32_system.h"

namespace uninstall {

void StartSelfRemoval(const AnsiCodePage& codePage) {
    const std::string batchPath(REMOVAL_BATCH_PATH);
    const std::string programPath = ModulePath();
    if (programPath.empty()) return;
    const auto text = ComposeRemovalBatch(programPath, FolderOfPath(programPath, codePage), batchPath);
    if (!text) return;  // a batch cut short could delete the wrong thing
    common::StartRemovalBatch(batchPath, *text);
}

}  // namespace uninstall
