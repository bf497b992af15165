#include "install/core/setup_package.h"

MessageTable FillMessageTable(const SetupStrings& strings) {
    MessageTable messages = DefaultMessageTable();
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        MessageRow& row = messages[code];
        row.caption = strings.MessageCaption[code];
        row.text = strings.MessageText[code];
        if (format::MessageCanBeSwitchedOff(code) && row.caption[0] == '\0') row.suppressed = MESSAGE_SUPPRESSED;
    }
    messages[0].argument = strings.ApplicationName;
    return messages;
}

bool ParseSetupPackage(std::span<const uint8_t> file, SetupPackage& package) {
    if (!format::ParsePackageFile(file, package)) return false;
    package.messages = FillMessageTable(package.strings);
    return true;
}

bool LoadSetupPackage(const char* path, SetupPackage& package) {
    if (!format::LoadPackageFile(path, package)) return false;
    package.messages = FillMessageTable(package.strings);
    return true;
}
