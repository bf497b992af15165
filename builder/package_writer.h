#pragma once
// Writes setup package files: a description with every string by name in, file bytes out.
// The counts of SetupSettings that size the lists are taken from the lists themselves.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/setup_package_layout.h"

namespace builder {

struct MessageText {
    std::string caption;  // empty turns the message off (codes 0-13 and 16)
    std::string text;
    bool operator==(const MessageText&) const = default;
};

struct PackageDescription {
    std::array<std::vector<uint8_t>, format::PACKAGE_BLOCK_COUNT> blocks;  // indexed by PackageBlockId
    format::SetupSettings settings{};

    std::string InstallFileList;
    std::array<std::string, format::PAGE_SLOT_COUNT> PageTitle, PageHeading, PageBody;
    std::string ApplicationName;
    std::array<std::string, format::WELCOME_LINE_COUNT> WelcomeLines;  // WelcomeLine2 .. WelcomeLine6
    std::string OkCaption, CancelCaption, IgnoreCaption, YesCaption, NoCaption, BrowseCaption, YesToAllCaption;
    std::array<std::string, format::UNUSED_STRING_COUNT> Unused;  // the two strings the setup program skips
    std::array<MessageText, format::MESSAGE_CODE_COUNT> Messages;
    std::string BrowseTitle, BrowseDirectoriesLabel, BrowseDrivesLabel;
    std::string RestartNowCaption, RestartLaterCaption;
    std::string ProgramGroupName;  // written only when there are group items
    std::vector<std::string> GroupItems, DesktopShortcuts, SendToShortcuts, StartMenuShortcuts, StartupShortcuts;
    std::string SelfRegisterList;
    std::vector<std::string> CabinetNames;
    // Tagged records after the string table (format/package_records.h), in order; none: the
    // package ends with the cabinet names as it always did.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Records;
};

// The file's bytes. False (with a reason) when a string holds a zero byte, or a block or a
// record is too large for its 32-bit length.
bool WriteSetupPackage(const PackageDescription& description, std::vector<uint8_t>& file, std::string& error);

// The description of a loaded package (the inverse of WriteSetupPackage).
PackageDescription DescribeSetupPackage(const format::PackageFile& package);

// Block 2 from per-slot page texts, in slot order, for the slots that are enabled and don't
// use the built-in text (those are the slots whose records the setup program reads).
std::vector<uint8_t> MakePageTextsBlock(const format::SetupSettings& settings,
                                        const std::array<std::string, format::PAGE_SLOT_COUNT>& texts);

}  // namespace builder
