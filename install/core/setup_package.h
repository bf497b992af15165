#pragma once
// The setup program's package: the package file as read (format/setup_package_layout.h) and the
// message table filled from its strings.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/setup_package_layout.h"
#include "format/setup_tasks.h"
#include "install/core/message_table.h"

// The layout's names as the setup program uses them everywhere.
using format::ColorRef;
using format::NextString;
using format::PACKAGE_BLOCK_COUNT;
using format::PackageBlock;
using format::PackageBlockId;
using format::PAGE_SLOT_COUNT;
using format::PageSlot;
using format::SETUP_SETTINGS_SIZE;
using format::SetupSettings;
using format::SetupStrings;
using enum format::PackageBlockId;
using enum format::PageSlot;

struct SetupPackage : format::PackageFile {
    MessageTable messages = DefaultMessageTable();
    // The vendor's line at the wizard's bottom left, and the application's version (for the
    // log); from the package's records, the application's name and no version without them.
    std::string brandText, applicationVersion;
    // The texts and names are UTF-8 (the package's text encoding record says so); false: they
    // are in the system's ANSI code page (a package from before the record, or one converted
    // by RecodePackageTexts). RTF composed from the strings escapes what lies beyond ASCII.
    bool utf8Text = false;
    // The language the run speaks (ApplyPackageLanguage): its code and Windows language id, and
    // its texts that the string table has no place for, by name. Empty until one is chosen, and
    // in a package from before languages.
    std::string languageCode;
    uint16_t languageId = 0;
    std::map<std::string, std::string, std::less<>> namedTexts;
    // The additional tasks (format/setup_tasks.h): none for a package without them; the
    // entries that depend on one; where the user's choice is kept (empty: nowhere).
    format::TaskPage tasks;
    std::vector<format::TaskCondition> taskConditions;
    std::string taskChoiceKey;
};

// The bytes of a package file: the four blocks (each after its length), the settings, the
// string text (the table and whatever records follow it).
std::vector<uint8_t> PackageFileBytes(const std::string_view (&blocks)[PACKAGE_BLOCK_COUNT], const SetupSettings& settings,
                                      std::string_view text);

// Reads a whole package file. False when the file can't be opened or read, is truncated,
// ends right after the settings, its strings don't fit (format::WalkSetupStrings), it
// names a text encoding this program does not know, or its tasks record can't be read.
bool LoadSetupPackage(const char* path, SetupPackage& package);

// The same from bytes already in memory.
bool ParseSetupPackage(std::span<const uint8_t> file, SetupPackage& package);

// The shipped message table with the package's captions and texts: a message whose caption is
// empty is suppressed where the format lets it be switched off; row 0's argument is the
// application's name.
MessageTable FillMessageTable(const SetupStrings& strings);
