#pragma once
// The setup package file: four length-prefixed data blocks, the SetupSettings record and the
// SetupStrings table (zero-terminated strings laid end to end; which string is which follows
// from position alone and from six counts of the settings).
//
//   length 1 (uint32) | block 1 | length 2 | block 2 | length 3 | block 3 | length 4 | block 4 |
//   SetupSettings (2604 bytes) | SetupStrings (to the end of the file, at least one byte)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "install/core/message_table.h"
#include "install/core/setup_settings.h"

enum PackageBlockId : int {
    BackgroundBitmaps = 0,  // up to four BMP file images
    PageTexts = 1,          // a length-prefixed text record per slot that has its own text
    RegistryText = 2,       // the registry entries to write
    UninstallerImage = 3,   // the filled uninstaller executable
};
inline constexpr int PACKAGE_BLOCK_COUNT = 4;

struct PackageBlock {
    std::unique_ptr<uint8_t[]> data;  // null when the block is absent (length 0)
    uint32_t length = 0;
    bool present() const { return length != 0; }
    std::span<const uint8_t> bytes() const { return {data.get(), length}; }
};

// Every name points into the package's string text and stays valid while the package lives.
// A list name points at the list's first string; its entries follow one another (see
// NextString); an empty list points at whatever comes next.
struct SetupStrings {
    const char* InstallFileList;
    const char* PageTitle[PAGE_SLOT_COUNT];
    const char* PageHeading[PAGE_SLOT_COUNT];
    const char* PageBody[PAGE_SLOT_COUNT];
    const char* ApplicationName;
    const char* WelcomeLine2;
    const char* WelcomeLine3;
    const char* WelcomeLine4;
    const char* WelcomeLine5;
    const char* WelcomeLine6;
    const char* OkCaption;
    const char* CancelCaption;
    const char* IgnoreCaption;
    const char* YesCaption;
    const char* NoCaption;
    const char* BrowseCaption;
    const char* YesToAllCaption;
    const char* BrowseTitle;
    const char* BrowseDirectoriesLabel;
    const char* BrowseDrivesLabel;
    const char* RestartNowCaption;
    const char* RestartLaterCaption;
    const char* ProgramGroupName;  // a real string only when GroupItemCount is not 0
    const char* GroupItems;
    const char* DesktopShortcuts;
    const char* SendToShortcuts;
    const char* StartMenuShortcuts;
    const char* StartupShortcuts;
    const char* SelfRegisterList;
    const char* CabinetNames;
};

struct SetupPackage {
    PackageBlock blocks[PACKAGE_BLOCK_COUNT];
    SetupSettings settings{};
    // The string text, with one extra zero byte after the file's last byte, so that a text
    // whose last string lacks its terminator still ends inside the buffer.
    std::unique_ptr<char[]> text;
    uint32_t textLength = 0;  // bytes from the file, without the extra zero
    SetupStrings strings{};
    MessageTable messages = DefaultMessageTable();

    const PackageBlock& block(PackageBlockId id) const { return blocks[id]; }
};

// The string after s in a run of zero-terminated strings.
inline const char* NextString(const char* s) {
    while (*s != '\0') ++s;
    return s + 1;
}

// Reads a whole package file. False when the file can't be opened or read, is truncated,
// ends right after the settings, or its strings don't fit (see WalkSetupStrings).
bool LoadSetupPackage(const char* path, SetupPackage& package);

// The same from bytes already in memory.
bool ParseSetupPackage(std::span<const uint8_t> file, SetupPackage& package);

// Gives every SetupStrings name its position in package.text and fills the message table.
// A table that ends before the walk does, or a negative count, refuses the package: the walk
// never reads past the text. The strings of every counted list, the cabinet names included,
// must lie inside the text.
bool WalkSetupStrings(SetupPackage& package);
