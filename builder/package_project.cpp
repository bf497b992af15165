/*
 * Reads a package project text line by line into a PackageDescription. Each [section] header
 * decides how the following name = value lines are stored: settings through the settings-field
 * table, strings into single members, lists by appending, and blocks as raw bytes or as collected
 * page texts and pictures. After the last line the page-texts block is built, and any pictures are
 * joined into one block with their sizes put in the settings. The first bad line stops parsing,
 * and its number goes into the error.
 */
#include "builder/package_project.h"

#include <algorithm>
#include <cstring>

#include "builder/settings_fields.h"

namespace builder {
namespace {

// Only a trailing carriage return is dropped, so CRLF lines parse like LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "Name7" -> index 7 for a name that is prefix + digits + suffix; -1 otherwise.
int IndexedName(std::string_view key, std::string_view prefix, std::string_view suffix, int limit) {
    // The key must be longer than prefix and suffix together, so at least one digit is left
    // between them. For example, "Message5Caption" with prefix "Message" and suffix "Caption"
    // leaves the digits "5".
    if (key.size() <= prefix.size() + suffix.size() || key.substr(0, prefix.size()) != prefix ||
        key.substr(key.size() - suffix.size()) != suffix)
        return -1;
    const auto digits = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    int value = 0;
    for (char c : digits) {
        // The check value > limit stops growth before the next multiplication. With limit 7,
        // "WelcomeLine123" gives 1, then 12, then fails on '3'. Leading zeros pass, so
        // "WelcomeLine02" gives 2.
        if (c < '0' || c > '9' || value > limit) return -1;
        value = value * 10 + (c - '0');
    }
    // The index must be below limit: with limit 7, "6" gives 6 and "7" gives -1.
    return value < limit ? value : -1;
}

std::string* NamedString(PackageDescription& d, std::string_view key) {
    struct Named {
        const char* name;
        std::string PackageDescription::*member;
    };
    // Exact names map to the members through member pointers. The indexed families are tried after
    // these.
    static const Named NAMED[] = {
        {"InstallFileList", &PackageDescription::InstallFileList},
        {"ApplicationName", &PackageDescription::ApplicationName},
        {"OkCaption", &PackageDescription::OkCaption},
        {"CancelCaption", &PackageDescription::CancelCaption},
        {"IgnoreCaption", &PackageDescription::IgnoreCaption},
        {"YesCaption", &PackageDescription::YesCaption},
        {"NoCaption", &PackageDescription::NoCaption},
        {"BrowseCaption", &PackageDescription::BrowseCaption},
        {"YesToAllCaption", &PackageDescription::YesToAllCaption},
        {"BrowseTitle", &PackageDescription::BrowseTitle},
        {"BrowseDirectoriesLabel", &PackageDescription::BrowseDirectoriesLabel},
        {"BrowseDrivesLabel", &PackageDescription::BrowseDrivesLabel},
        {"RestartNowCaption", &PackageDescription::RestartNowCaption},
        {"RestartLaterCaption", &PackageDescription::RestartLaterCaption},
        {"ProgramGroupName", &PackageDescription::ProgramGroupName},
        {"SelfRegisterList", &PackageDescription::SelfRegisterList},
    };
    for (const auto& n : NAMED)
        if (key == n.name) return &(d.*n.member);
    int i;
    if ((i = IndexedName(key, "PageTitle", "", format::PAGE_SLOT_COUNT)) >= 0) return &d.PageTitle[i];
    if ((i = IndexedName(key, "PageHeading", "", format::PAGE_SLOT_COUNT)) >= 0) return &d.PageHeading[i];
    if ((i = IndexedName(key, "PageBody", "", format::PAGE_SLOT_COUNT)) >= 0) return &d.PageBody[i];
    // Only WelcomeLine2 to WelcomeLine6 are taken, stored at WelcomeLines[0] to [4]. WelcomeLine0
    // and WelcomeLine1 find nothing and give null.
    if ((i = IndexedName(key, "WelcomeLine", "", 7)) >= 2) return &d.WelcomeLines[i - 2];
    if ((i = IndexedName(key, "Message", "Caption", format::MESSAGE_CODE_COUNT)) >= 0) return &d.Messages[i].caption;
    if ((i = IndexedName(key, "Message", "Text", format::MESSAGE_CODE_COUNT)) >= 0) return &d.Messages[i].text;
    // Unused1 and Unused2 map to Unused[0] and Unused[1].
    if ((i = IndexedName(key, "Unused", "", 3)) >= 1) return &d.Unused[i - 1];
    return nullptr;
}

// The caller appends each occurrence, so a repeated name builds its list in file order.
std::vector<std::string>* NamedList(PackageDescription& d, std::string_view key) {
    if (key == "GroupItem") return &d.GroupItems;
    if (key == "DesktopShortcut") return &d.DesktopShortcuts;
    if (key == "SendToShortcut") return &d.SendToShortcuts;
    if (key == "StartMenuShortcut") return &d.StartMenuShortcuts;
    if (key == "StartupShortcut") return &d.StartupShortcuts;
    if (key == "Cabinet") return &d.CabinetNames;
    return nullptr;
}

// The member pointer picks one of the four picture-size fields, and the byte count is cast to 32
// bits.
void PutU32(format::SetupSettings& settings, uint32_t format::SetupSettings::*field, size_t size) {
    settings.*field = static_cast<uint32_t>(size);
}

}  // namespace

bool ParsePackageProject(std::string_view text, const std::string& baseFolder, FileReader readFile,
                         PackageDescription& d, std::string& error) {
    enum class Section { None, Settings, Strings, Lists, Blocks } section = Section::None;
    std::array<std::string, format::PAGE_SLOT_COUNT> pageTexts;
    // This order must match the order in which the pictures are joined and the order of the PutU32
    // calls at the end.
    std::array<std::string, 4> pictures;  // background, background true colour, logo, logo true colour
    int lineNumber = 0;
    // The message is prefixed with the current line number. The lambda returns false, so each
    // failing case can just return fail(...).
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    };

    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const auto line = Trim(text.substr(0, newline));
        // The newline is consumed with the line, and a last line without one takes the rest of the
        // text. Blank lines are counted too, so reported numbers match the file.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // A header must match exactly after trimming, so "[ settings ]" is an unknown section.
        if (line.front() == '[') {
            if (line == "[settings]") section = Section::Settings;
            else if (line == "[strings]") section = Section::Strings;
            else if (line == "[lists]") section = Section::Lists;
            else if (line == "[blocks]") section = Section::Blocks;
            else return fail("unknown section " + std::string(line));
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("expected name = value");
        const auto key = Trim(line.substr(0, equals));
        auto rawValue = Trim(line.substr(equals + 1));
        std::string value;
        // "@@text" is the escape for a literal value starting with "@text". "@path" reads a file,
        // and a relative path is joined to baseFolder with '/'. For example, baseFolder "proj"
        // with "@pages/a.txt" reads "proj/pages/a.txt".
        if (rawValue.size() >= 2 && rawValue[0] == '@' && rawValue[1] == '@') {
            value = rawValue.substr(1);
        } else if (!rawValue.empty() && rawValue[0] == '@') {
            std::string path(rawValue.substr(1));
            if (!path.empty() && path[0] != '/' && !baseFolder.empty()) path = baseFolder + "/" + path;
            if (!readFile(path, value)) return fail("can't read " + path);
        } else {
            value = rawValue;
        }

        switch (section) {
        case Section::None: return fail("a value before the first section");
        case Section::Settings: {
            const SettingsField* field = FindSettingsField(key);
            if (!field) return fail("unknown setting " + std::string(key));
            std::string reason;
            if (!ParseSettingsField(d.settings, *field, value, reason)) return fail(reason);
            break;
        }
        case Section::Strings: {
            std::string* target = NamedString(d, key);
            if (!target) return fail("unknown string " + std::string(key));
            *target = value;
            break;
        }
        case Section::Lists: {
            auto* list = NamedList(d, key);
            if (!list) return fail("unknown list " + std::string(key));
            list->push_back(value);
            break;
        }
        case Section::Blocks: {
            int slot;
            if (key == "RegistryText") d.blocks[format::RegistryText].assign(value.begin(), value.end());
            else if (key == "UninstallerImage") d.blocks[format::UninstallerImage].assign(value.begin(), value.end());
            else if ((slot = IndexedName(key, "PageText", "", format::PAGE_SLOT_COUNT)) >= 0) pageTexts[slot] = value;
            else if (key == "BackgroundBitmap") pictures[0] = value;
            else if (key == "BackgroundBitmapTrueColor") pictures[1] = value;
            else if (key == "LogoBitmap") pictures[2] = value;
            else if (key == "LogoBitmapTrueColor") pictures[3] = value;
            else return fail("unknown block " + std::string(key));
            break;
        }
        }
    }

    // The page-texts block is always rebuilt from pageTexts and the settings, even when no
    // PageText line appeared.
    d.blocks[format::PageTexts] = MakePageTextsBlock(d.settings, pageTexts);
    // The picture block and sizes are touched only when a picture is given. The four are joined in
    // order, and an empty one adds no bytes and a size of 0.
    if (std::any_of(pictures.begin(), pictures.end(), [](const std::string& p) { return !p.empty(); })) {
        auto& block = d.blocks[format::BackgroundBitmaps];
        block.clear();
        for (const auto& picture : pictures) block.insert(block.end(), picture.begin(), picture.end());
        PutU32(d.settings, &format::SetupSettings::BackgroundBitmapSize, pictures[0].size());
        PutU32(d.settings, &format::SetupSettings::BackgroundBitmapSizeTrueColor, pictures[1].size());
        PutU32(d.settings, &format::SetupSettings::LogoBitmapSize, pictures[2].size());
        PutU32(d.settings, &format::SetupSettings::LogoBitmapSizeTrueColor, pictures[3].size());
    }
    return true;
}

}  // namespace builder
