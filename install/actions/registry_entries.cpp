// Writing the registry values of the package's registry text. Every failure is silent.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/actions/actions.h"
#include "install/actions/registry_text.h"
#include "install/core/setup_program.h"

namespace {

HKEY RootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::Users: return HKEY_USERS;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
        case RegistryRoot::DynData: return HKEY_DYN_DATA;
        case RegistryRoot::None: break;
    }
    return nullptr;
}

// A string value's text with a path macro at its head resolved; the text is kept as written
// when it does not fit.
bool ExpandValueText(std::string_view text, std::string& expanded) {
    PathMacros* macros = Program().macros;
    if (macros == nullptr || text.size() >= PATH_BUFFER_SIZE) return false;
    char scratch[PATH_BUFFER_SIZE];
    char output[PATH_BUFFER_SIZE];
    std::memcpy(scratch, text.data(), text.size());
    scratch[text.size()] = '\0';
    if (!macros->ExpandMacroPath(scratch, output)) return false;
    expanded = output;
    return true;
}

void WriteEntry(const RegistryEntry& entry) {
    const uint32_t type = ValueTypeOfName(entry.typeName);
    const KeyPathParts key = SplitKeyPath(entry.keyPath);
    HKEY root = RootKey(key.root);
    if (root == nullptr) return;
    std::vector<uint8_t> bytes;
    if (!BuildValueBytes(type, entry.data, ExpandValueText, bytes)) return;
    const std::string subKey(key.subKey);
    const std::string name(EffectiveValueName(entry.valueName));
    HKEY opened = nullptr;
    if (RegCreateKeyA(root, subKey.c_str(), &opened) != ERROR_SUCCESS) return;
    RegSetValueExA(opened, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(opened);
}

}  // namespace

void WriteRegistryEntry(const char* keyPath, const char* valueName, const char* data, const char* typeName) {
    WriteEntry({keyPath, valueName, data, typeName});
}

int WriteRegistryEntries() {
    const PackageBlock& block = Program().package.block(RegistryText);
    if (!block.present()) return 1;
    for (const RegistryEntry& entry : ParseRegistryText(block.bytes())) WriteEntry(entry);
    return 1;
}
