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
    const std::string programFolder(FolderOfPath(programPath, codePage));
    // A text that does not fit is not written at all: a batch cut short could delete the wrong thing.
    common::StartRemovalBatch(batchPath, [&](const std::string& path, const std::string& folder) {
        common::ExportRemovalBatchVariables(programPath, programFolder, path, folder);
        return ComposeRemovalBatch(programPath, programFolder, path, folder);
    });
}

}  // namespace uninstall
