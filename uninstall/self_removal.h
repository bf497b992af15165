#pragma once
// The uninstaller's last step: its own executable and its folder.
//
// A running program can be renamed but not deleted, so the uninstaller moves its executable out
// of its folder first (to a temporary name on the same volume: the temporary folder, or else
// the folder above), leaves it as its current folder, then removes the folder, tried again for a few seconds while something
// holds it for a moment. When the run ends the folder is gone, or the result says why not.
// The moved executable is deleted by "\btremov.bat" in the root of the current drive (or, when
// it can't be made new there, in a protected folder of its own under the temporary folder),
// started hidden at idle priority without a console of the caller's: it deletes the
// executable once the uninstaller has ended, then the folder (when it is still there and
// empty), then itself, and writes nothing anywhere.
#include <string>
#include <vector>

#include "common/ansi_text.h"

namespace uninstall {

using common::AnsiCodePage;

struct SelfRemovalResult {
    bool folderGone = false;
    std::string folder;
    // Why the folder stays ("it holds files this setup did not install: notes.txt"); empty
    // when it went.
    std::string reason;
    // The created folders above it (foldersAfter) that went, and those that stay with why.
    std::vector<std::string> parentsRemoved;
    std::vector<std::string> parentsKept;
};

// foldersAfter: the folders the installation created at or above the uninstaller's folder,
// deepest first; those above it go after it when they are empty.
SelfRemovalResult RemoveSelf(const AnsiCodePage& codePage, const std::vector<std::string>& foldersAfter = {});

// The words for a folder that stays with these names in it (at most a few are named).
std::string FolderStaysReason(const std::vector<std::string>& names, bool holdsUninstaller);

}  // namespace uninstall
