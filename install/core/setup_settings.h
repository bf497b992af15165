#pragma once
// SetupSettings: the fixed 2604-byte settings record of the setup package file, read and
// written as one block. Every number is little-endian; a text field is a zero-terminated
// ANSI string in a field of its size; a flag is an int32, 0 for no.
#include <cstddef>
#include <cstdint>

using ColorRef = uint32_t;  // red in the low byte

struct SetupSettings {
    uint32_t BackgroundBitmapSize;           // bytes of the first background picture in block 1
    uint32_t BackgroundBitmapSizeTrueColor;  // second background picture; 0 = none
    uint32_t LogoBitmapSize;                 // first logo picture; 0 = no logo
    uint32_t LogoBitmapSizeTrueColor;        // second logo picture; 0 = none
    char TitleText1[260];
    char TitleText2[260];
    char TitleFont1[96];  // height, width, weight, italic, underline, strikeout, face name
    char TitleFont2[96];
    int32_t TitlePlacement1;  // placement codes 0..12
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
    char BackgroundCaption[260];
    int32_t PageEnabled[7];
    int32_t PageStandardText[7];
    int32_t PageTextIsRtf[7];
    int32_t PageWindowColorBackground[7];
    int32_t LaunchAfterSetup;
    char LaunchCheckboxCaption[100];
    char LaunchProgram[260];
    int32_t LaunchNewConsole;
    int32_t LaunchShowCommand;
    char DefaultInstallFolder[260];
    int32_t ExistingFileRule;
    int32_t ReplaceReadOnly;
    int32_t GroupItemCount;
    int32_t DesktopShortcutCount;
    int32_t SendToShortcutCount;
    int32_t StartMenuShortcutCount;
    int32_t StartupShortcutCount;
    int32_t CreateUninstaller;
    uint8_t Reserved1[260];
    char UninstallerPath[260];
    uint8_t Reserved2[264];
    int32_t CabinetCount;
    int32_t DeleteCabinets;
    int32_t FilesNotInCabinets;
};

inline constexpr size_t SETUP_SETTINGS_SIZE = 2604;
inline constexpr int PAGE_SLOT_COUNT = 7;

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
