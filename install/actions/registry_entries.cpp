// Writing the registry values of the package's registry text. Every failure is silent.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/registry_key.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/installed_record.h"
#include "install/actions/rollback.h"
#include "install/actions/registry_text.h"
#include "install/core/setup_program.h"

namespace {

// A string value's text with a path macro at its head resolved; the text is kept as written
// when it does not fit.
bool ExpandValueText(std::string_view text, std::string& expanded) {
    PathMacros* macros = Program().macros;
    // A text that, with its terminating NUL, would not fit the buffer is refused, as is any text
    // when no macros are set; false makes BuildValueBytes keep the text as written.
    if (macros == nullptr || text.size() >= PATH_BUFFER_SIZE) return false;
    char scratch[PATH_BUFFER_SIZE];
    char output[PATH_BUFFER_SIZE];
    // The view is not NUL-terminated, so it is copied and terminated for ExpandMacroPath.
    std::memcpy(scratch, text.data(), text.size());
    scratch[text.size()] = '\0';
    if (!macros->ExpandMacroPath(scratch, output)) return false;
    expanded = output;
    return true;
}

// The value as written, for the log: a string's text with its path macro resolved; any other
// type's data as the package gives it.
std::string WrittenValueText(uint32_t type, const std::vector<uint8_t>& bytes, std::string_view data) {
    if (type != VALUE_SZ && type != VALUE_EXPAND_SZ) return std::string(data);
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // Reads the string up to the NUL that BuildValueBytes appends; strnlen is bounded by the
    // vector's size, so it never reads past the bytes.
    return std::string(text, strnlen(text, bytes.size()));
}

// The steps run in order: resolve the key and build the bytes, register key and value with the
// rollback, record the missing key parts in the installed list, then create the key and set the
// value.
void WriteEntry(const RegistryEntry& entry) {
    const uint32_t type = ValueTypeOfName(entry.typeName);
    const KeyPathParts key = SplitKeyPath(entry.keyPath);
    // A path without "\" or with an unknown root name gives no root; the entry is dropped without
    // a log line.
    if (!key.root) return;
    const HKEY root = common::PredefinedKey(*key.root);
    std::vector<uint8_t> bytes;
    // Only an empty binary value fails here, and it is dropped just as silently.
    if (!BuildValueBytes(type, entry.data, ExpandValueText, bytes)) return;
    const std::string subKey(key.subKey);
    const std::string name(EffectiveValueName(entry.valueName));
    HKEY opened = nullptr;
    const std::string what = "registry value " + std::string(entry.keyPath) + " [" + name + "] " +
                             std::string(entry.typeName) + " = " + WrittenValueText(type, bytes, entry.data);
    // Both records come before any change, so nothing is written that a rollback could not undo;
    // if either fails, the entry is skipped.
    if (!Rollback().KeyCreated(root, subKey) || !Rollback().ValueSet(root, subKey, name)) {
        LogEvent(what + ": not written, since it could not be recorded for a rollback");
        return;
    }
    // This must come before RegCreateKeyA: BeforeWritingValue records the parts of the key missing
    // now, and after the create none would be missing. A kept value stays out of the installed
    // list.
    if (!Installed().IsKeptValue(entry.keyPath, entry.valueName)) Installed().BeforeWritingValue(root, subKey, name);
    const LONG created = RegCreateKeyA(root, subKey.c_str(), &opened);
    if (created != ERROR_SUCCESS) {
        LogEvent(what + ": the key can't be created: " + WindowsErrorText(created));
        return;
    }
    const LONG set = RegSetValueExA(opened, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(opened);
    LogEvent(what + (set == ERROR_SUCCESS ? ": written" : ": not written: " + WindowsErrorText(set)));
}

}  // namespace

// Rebuilds the registry text in the same "key;name;data;type|" form that ParseRegistryText reads,
// keeping only the entries whose task is chosen.
std::string WantedRegistryText() {
    const PackageBlock& block = Program().package.block(RegistryText);
    std::string text;
    if (block.present()) {
        size_t index = 0;
        for (const RegistryEntry& entry : ParseRegistryText(block.bytes())) {
            // index counts every parsed entry, chosen or not, so the third entry of the block is
            // always asked about as index 2.
            if (TaskEntryWanted(format::TaskEntryKind::Registry, index++))
                text += std::string(entry.keyPath) + ";" + std::string(entry.valueName) + ";" + std::string(entry.data) +
                        ";" + std::string(entry.typeName) + "|";
            else
                LogEvent("registry value " + std::string(entry.keyPath) + " [" + std::string(entry.valueName) +
                         "]: not written, its task is not chosen");
        }
    }
    // The task-choice entry is appended whether or not the package has a registry block.
    return text + TaskChoiceRegistryEntry();
}

// Records in the installed list the key parts that each wanted, non-kept entry will create,
// without writing a value or registering anything with the rollback.
void RecordRegistryEntriesForRestart() {
    const std::string text = WantedRegistryText();
    // The parsed entries are views into text, which stays alive until the loop ends.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (const RegistryEntry& entry : ParseRegistryText(bytes)) {
        const KeyPathParts key = SplitKeyPath(entry.keyPath);
        if (key.root && !Installed().IsKeptValue(entry.keyPath, entry.valueName))
            Installed().BeforeWritingValue(common::PredefinedKey(*key.root), std::string(key.subKey),
                                           std::string(EffectiveValueName(entry.valueName)));
    }
}

int WriteRegistryEntries() {
    const std::string text = WantedRegistryText();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (const RegistryEntry& entry : ParseRegistryText(bytes)) WriteEntry(entry);
    // Always 1: a failed entry is only logged.
    return 1;
}
