/*
 * Fills every string of a package description with a value made from its field and its index, for
 * example PageTitle[3] is "title3" and message 5 is "caption5"/"text5", so a test that parses the
 * written package can trace each string back to its slot. WritePackage turns such a description
 * into package bytes.
 */
#pragma once
// A package description whose every string is distinct and names its own position, so a test
// can see exactly which string landed where.
#include <string>

#include "builder/package_writer.h"

inline builder::PackageDescription DistinctPackage() {
    builder::PackageDescription d;
    d.InstallFileList = "a.exe;<InstallFolder>\\a.exe|";
    for (int i = 0; i < PAGE_SLOT_COUNT; ++i) {
        d.PageTitle[i] = "title" + std::to_string(i);
        d.PageHeading[i] = "heading" + std::to_string(i);
        d.PageBody[i] = "body" + std::to_string(i);
    }
    d.ApplicationName = "App";
    // The welcome lines run from "welcome2" to "welcome6", not from index 0.
    for (int i = 0; i < 5; ++i) d.WelcomeLines[i] = "welcome" + std::to_string(i + 2);
    d.OkCaption = "ok";
    d.CancelCaption = "cancel";
    d.IgnoreCaption = "ignore";
    d.YesCaption = "yes";
    d.NoCaption = "no";
    d.BrowseCaption = "browse";
    d.YesToAllCaption = "yestoall";
    d.Unused = {"unused1", "unused2"};
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code)
        d.Messages[code] = {"caption" + std::to_string(code), "text" + std::to_string(code)};
    // Message 0 keeps "caption0", but its text is replaced with one that holds a %s.
    d.Messages[0].text = "Abandon %s?";
    d.BrowseTitle = "browsetitle";
    d.BrowseDirectoriesLabel = "dirs";
    d.BrowseDrivesLabel = "drives";
    d.RestartNowCaption = "now";
    d.RestartLaterCaption = "later";
    d.ProgramGroupName = "group";
    d.GroupItems = {"g1", "g2"};
    d.DesktopShortcuts = {"d1"};
    // An empty list sits among lists of one, two and three entries.
    d.SendToShortcuts = {};
    d.StartMenuShortcuts = {"s1", "s2", "s3"};
    d.StartupShortcuts = {"u1"};
    d.SelfRegisterList = "a.dll|";
    d.CabinetNames = {"one.cab", "two.cab"};
    // The registry block is given as raw bytes, not as one of the string fields.
    d.blocks[RegistryText] = {'k', ';', 'v', ';', 'd', ';', 'R', '|'};
    d.settings.PageEnabled[0] = 1;
    d.settings.BackgroundStyle = 2;
    return d;
}

// Only the bytes come back; the writer's result and its error text are discarded.
inline std::vector<uint8_t> WritePackage(const builder::PackageDescription& d) {
    std::vector<uint8_t> bytes;
    std::string error;
    builder::WriteSetupPackage(d, bytes, error);
    return bytes;
}
