#pragma once
// The setup package file, shared by its writer (builder/) and its reader (the setup program,
// pkgtool's dump). The file is:
//
//   length 1 (uint32) | block 1 | length 2 | block 2 | length 3 | block 3 | length 4 | block 4 |
//   SetupSettings (2604 bytes) | SetupStrings (to the end of the file, at least one byte)
//
// Every number is little-endian. The settings record is read and written as one block: a text
// field is a zero-terminated ANSI string in a field of its size; a flag is an int32, 0 for no.
// The string table is zero-terminated strings laid end to end; which string is which follows
// from position alone and from six counts of the settings. In file order:
//
//   InstallFileList, PageTitle[7], PageHeading[7], PageBody[7], ApplicationName,
//   WelcomeLine2..6, Ok/Cancel/Ignore/Yes/No/Browse/YesToAll captions, two unused strings,
//   messages 0..13 (caption, text), BrowseTitle, BrowseDirectoriesLabel, BrowseDrivesLabel,
//   messages 14 and 15, RestartNowCaption, RestartLaterCaption, message 16,
//   ProgramGroupName (only when GroupItemCount is not 0), GroupItems, DesktopShortcuts,
//   SendToShortcuts, StartMenuShortcuts, StartupShortcuts (as many strings as each count
//   says), SelfRegisterList, CabinetNames (CabinetCount strings).
//
// After the last cabinet name a package may carry tagged records (format/extension_records.h):
// what later versions add (format/package_records.h names them). A package without them is
// read as it always was; a reader passes over records it does not know.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "format/extension_records.h"

namespace format {

using ColorRef = uint32_t;  // red in the low byte

// The wizard's pages have one slot each in the per-page settings and strings.
inline constexpr int PAGE_SLOT_COUNT = 7;

// A path, and a text field of path size: 260 bytes with the terminator, as the setup program's
// path buffers hold (the system's MAX_PATH).
inline constexpr size_t PATH_FIELD_SIZE = 260;

// Where a title text or the logo goes on the background: placement codes 0..12.
inline constexpr int PLACEMENT_CODE_COUNT = 13;

struct SetupSettings {
    uint32_t BackgroundBitmapSize;           // bytes of the first background picture in block 1
    uint32_t BackgroundBitmapSizeTrueColor;  // second background picture; 0 = none
    uint32_t LogoBitmapSize;                 // first logo picture; 0 = no logo
    uint32_t LogoBitmapSizeTrueColor;        // second logo picture; 0 = none
    char TitleText1[PATH_FIELD_SIZE];
    char TitleText2[PATH_FIELD_SIZE];
    char TitleFont1[96];  // height, width, weight, italic, underline, strikeout, face name
    char TitleFont2[96];
    int32_t TitlePlacement1;  // a placement code
    int32_t TitlePlacement2;
    int32_t TitleShadow1;
    int32_t TitleShadow2;
    int32_t BackgroundKind;  // 0 colour, 1 built-in gradient, 2 picture from block 1
    int32_t StretchBackground;
    int32_t LogoPlacement;
    ColorRef BackgroundColor;
    ColorRef TextColor;
    ColorRef ShadowColor;
    int32_t BackgroundStyle;  // 0 framed full screen, 1 borderless full screen, >= 2 invisible
    char BackgroundCaption[PATH_FIELD_SIZE];
    int32_t PageEnabled[PAGE_SLOT_COUNT];
    int32_t PageStandardText[PAGE_SLOT_COUNT];
    int32_t PageTextIsRtf[PAGE_SLOT_COUNT];
    int32_t PageWindowColorBackground[PAGE_SLOT_COUNT];
    int32_t LaunchAfterSetup;
    char LaunchCheckboxCaption[100];
    char LaunchProgram[PATH_FIELD_SIZE];
    int32_t LaunchNewConsole;
    int32_t LaunchShowCommand;
    char DefaultInstallFolder[PATH_FIELD_SIZE];
    int32_t ExistingFileRule;
    int32_t ReplaceReadOnly;
    int32_t GroupItemCount;
    int32_t DesktopShortcutCount;
    int32_t SendToShortcutCount;
    int32_t StartMenuShortcutCount;
    int32_t StartupShortcutCount;
    int32_t CreateUninstaller;
    uint8_t Reserved1[260];
    char UninstallerPath[PATH_FIELD_SIZE];
    uint8_t Reserved2[264];
    int32_t CabinetCount;
    int32_t DeleteCabinets;
    int32_t FilesNotInCabinets;
};

inline constexpr size_t SETUP_SETTINGS_SIZE = 2604;

// The wizard's pages, by their slot in the per-page settings and strings.
enum PageSlot : int {
    SLOT_WELCOME = 0,
    SLOT_LICENSE = 1,
    SLOT_BEFORE = 2,    // instructions before installing
    SLOT_FOLDER = 3,
    SLOT_PROGRESS = 4,
    SLOT_AFTER = 5,     // start-up instructions
    SLOT_COMPLETE = 6,
};
static_assert(SLOT_COMPLETE == PAGE_SLOT_COUNT - 1);

static_assert(sizeof(SetupSettings) == SETUP_SETTINGS_SIZE);
static_assert(offsetof(SetupSettings, BackgroundBitmapSize) == 0);
static_assert(offsetof(SetupSettings, BackgroundBitmapSizeTrueColor) == 4);
static_assert(offsetof(SetupSettings, LogoBitmapSize) == 8);
static_assert(offsetof(SetupSettings, LogoBitmapSizeTrueColor) == 12);
static_assert(offsetof(SetupSettings, TitleText1) == 16);
static_assert(offsetof(SetupSettings, TitleText2) == 276);
static_assert(offsetof(SetupSettings, TitleFont1) == 536);
static_assert(offsetof(SetupSettings, TitleFont2) == 632);
static_assert(offsetof(SetupSettings, TitlePlacement1) == 728);
static_assert(offsetof(SetupSettings, TitlePlacement2) == 732);
static_assert(offsetof(SetupSettings, TitleShadow1) == 736);
static_assert(offsetof(SetupSettings, TitleShadow2) == 740);
static_assert(offsetof(SetupSettings, BackgroundKind) == 744);
static_assert(offsetof(SetupSettings, StretchBackground) == 748);
static_assert(offsetof(SetupSettings, LogoPlacement) == 752);
static_assert(offsetof(SetupSettings, BackgroundColor) == 756);
static_assert(offsetof(SetupSettings, TextColor) == 760);
static_assert(offsetof(SetupSettings, ShadowColor) == 764);
static_assert(offsetof(SetupSettings, BackgroundStyle) == 768);
static_assert(offsetof(SetupSettings, BackgroundCaption) == 772);
static_assert(offsetof(SetupSettings, PageEnabled) == 1032);
static_assert(offsetof(SetupSettings, PageStandardText) == 1060);
static_assert(offsetof(SetupSettings, PageTextIsRtf) == 1088);
static_assert(offsetof(SetupSettings, PageWindowColorBackground) == 1116);
static_assert(offsetof(SetupSettings, LaunchAfterSetup) == 1144);
static_assert(offsetof(SetupSettings, LaunchCheckboxCaption) == 1148);
static_assert(offsetof(SetupSettings, LaunchProgram) == 1248);
static_assert(offsetof(SetupSettings, LaunchNewConsole) == 1508);
static_assert(offsetof(SetupSettings, LaunchShowCommand) == 1512);
static_assert(offsetof(SetupSettings, DefaultInstallFolder) == 1516);
static_assert(offsetof(SetupSettings, ExistingFileRule) == 1776);
static_assert(offsetof(SetupSettings, ReplaceReadOnly) == 1780);
static_assert(offsetof(SetupSettings, GroupItemCount) == 1784);
static_assert(offsetof(SetupSettings, DesktopShortcutCount) == 1788);
static_assert(offsetof(SetupSettings, SendToShortcutCount) == 1792);
static_assert(offsetof(SetupSettings, StartMenuShortcutCount) == 1796);
static_assert(offsetof(SetupSettings, StartupShortcutCount) == 1800);
static_assert(offsetof(SetupSettings, CreateUninstaller) == 1804);
static_assert(offsetof(SetupSettings, Reserved1) == 1808);
static_assert(offsetof(SetupSettings, UninstallerPath) == 2068);
static_assert(offsetof(SetupSettings, Reserved2) == 2328);
static_assert(offsetof(SetupSettings, CabinetCount) == 2592);
static_assert(offsetof(SetupSettings, DeleteCabinets) == 2596);
static_assert(offsetof(SetupSettings, FilesNotInCabinets) == 2600);

// The four data blocks, in file order; a length of 0 means the block is absent.
enum PackageBlockId : int {
    BackgroundBitmaps = 0,  // up to four BMP file images
    PageTexts = 1,          // a length-prefixed text record per slot that has its own text
    RegistryText = 2,       // the registry entries to write
    UninstallerImage = 3,   // the filled uninstaller executable
};
inline constexpr int PACKAGE_BLOCK_COUNT = 4;
inline constexpr size_t BLOCK_LENGTH_SIZE = 4;  // the uint32 before each block

// The string table's fixed parts.
inline constexpr int WELCOME_LINE_COUNT = 5;  // WelcomeLine2 .. WelcomeLine6
inline constexpr int UNUSED_STRING_COUNT = 2;

// The setup program's messages by code: each code's caption and text sit at a fixed place of
// the string table, where the build tool writes them and the setup program reads them.
enum class MessageCode : int {
    ConfirmAbandon = 0,     // abandon the setup? (Yes/No; the text names the application)
    ReplaceExisting = 1,    // the destination exists; replace it?
    ReplaceReadOnly = 2,    // the destination exists and is read-only; replace it?
    ReplaceNewer = 3,       // the destination is newer; replace it?
    FolderNotCreated = 4,   // a folder could not be created (path: the folder)
    FileNotFound = 5,       // a file to install is not in the work folder (path: its name)
    FileNotRead = 6,        // a file could not be read (path: the file)
    DiskFull = 7,
    FileNotDeleted = 8,     // a file could not be deleted (path: the file)
    OutOfMemory = 9,
    ReaderAborted = 10,     // the cabinet reader reported an abort
    FileNotWritten = 11,    // a file could not be written (path: the file)
    StartFailed = 12,       // the setup could not start
    UnexpectedError = 13,
    Finished = 14,          // the setup has finished
    RestartNow = 15,        // files are in use; restart Windows now? (OK = restart)
    ExtractionFailed = 16,  // extracting the cabinet files failed (the setup files may be damaged)
};
inline constexpr int MESSAGE_CODE_COUNT = 17;
constexpr int MessageIndex(MessageCode code) { return static_cast<int>(code); }
static_assert(MessageIndex(MessageCode::ExtractionFailed) == MESSAGE_CODE_COUNT - 1);

// True for the three questions about an existing destination file.
constexpr bool IsReplaceQuestion(MessageCode code) {
    return code == MessageCode::ReplaceExisting || code == MessageCode::ReplaceReadOnly ||
           code == MessageCode::ReplaceNewer;
}

// Messages 0..13 come before BrowseTitle, 14 and 15 after BrowseDrivesLabel, and 16 is the
// last string before the lists.
inline constexpr int MESSAGES_BEFORE_BROWSE = MessageIndex(MessageCode::Finished);

// A message whose caption is empty is switched off: not shown, answered as if confirmed. The
// finished and restart messages can't be switched off.
constexpr bool MessageCanBeSwitchedOff(int code) {
    return code != MessageIndex(MessageCode::Finished) && code != MessageIndex(MessageCode::RestartNow);
}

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
    const char* Unused[UNUSED_STRING_COUNT];
    const char* MessageCaption[MESSAGE_CODE_COUNT];
    const char* MessageText[MESSAGE_CODE_COUNT];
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

// A package file as read: its blocks, its settings and its string text.
struct PackageFile {
    PackageBlock blocks[PACKAGE_BLOCK_COUNT];
    SetupSettings settings{};
    // The string text, with one extra zero byte after the file's last byte, so that a text
    // whose last string lacks its terminator still ends inside the buffer.
    std::unique_ptr<char[]> text;
    uint32_t textLength = 0;  // bytes from the file, without the extra zero
    SetupStrings strings{};
    // The tagged records after the string table (views into text); empty in a package without.
    ExtensionRecords records;

    const PackageBlock& block(PackageBlockId id) const { return blocks[id]; }
};

// The string after s in a run of zero-terminated strings.
inline const char* NextString(const char* s) {
    while (*s != '\0') ++s;
    return s + 1;
}

// Reads a package file from bytes in memory. False when the bytes are truncated, end right
// after the settings, the strings don't fit (see WalkSetupStrings), or the tagged records
// after them are damaged.
bool ParsePackageFile(std::span<const uint8_t> file, PackageFile& package);

// The same from a file. False also when the file can't be opened or read.
bool LoadPackageFile(const char* path, PackageFile& package);

// Gives every SetupStrings name its position in package.text. A text that ends before the walk
// does, or a negative count, refuses the package: the walk never reads past the text. The
// strings of every counted list, the cabinet names included, must lie inside the text.
// tableEnd, when given, receives the offset in the text just past the table's last string.
bool WalkSetupStrings(PackageFile& package, uint32_t* tableEnd = nullptr);

}  // namespace format
