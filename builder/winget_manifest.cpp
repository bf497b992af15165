/*
 * Turns a SetupProject into the three YAML files of a winget manifest set, building each one as
 * plain text. CheckWingetProject reports what a set needs and the project lacks: the download URL,
 * a valid identifier, the publisher and name lengths, and the version's characters.
 * WriteWingetManifests does not repeat those checks. It hashes the finished setup file, creates
 * the folder, and then writes the version, locale and installer manifests in that order. All three
 * file names and every PackageIdentifier field come from WingetPackageId.
 */
#include "builder/winget_manifest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/output_file.h"
#include "builder/setup_derive.h"
#include "builder/text_util.h"
#include "format/launcher_ini.h"
#include "format/sha256.h"

namespace builder {
namespace fs = std::filesystem;
namespace {

// The parts of an identifier: 2 to 8, each 1 to 32 characters, none of these or a blank.
constexpr std::string_view ID_FORBIDDEN = "\\/:*?\"<>|";
constexpr std::size_t ID_PART_MAX = 32;
constexpr std::size_t ID_PARTS_MIN = 2, ID_PARTS_MAX = 8;
// The same characters as ID_FORBIDDEN, but a version is checked only for these, so blanks and dots
// are allowed in it.
constexpr std::string_view VERSION_FORBIDDEN = "\\/:*?\"<>|";
constexpr std::size_t NAME_MIN = 2;  // the shortest publisher and package name
// Counts the whole address, scheme included.
constexpr std::size_t URL_MAX = 2048;
constexpr const char* DEFAULT_LOCALE = "en-US";
constexpr const char* DEFAULT_LICENSE = "Proprietary";
// The exit code of a second run of the same application while one runs.
constexpr int ANOTHER_RUN_IN_PROGRESS = 1618;

// Treats the space and every control byte below it as blank. Bytes of 128 and above, such as UTF-8
// sequences, pass because of the unsigned cast.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The length is counted in bytes, so each multi-byte UTF-8 character uses more than one of the 32.
bool IsIdPart(std::string_view part) {
    if (part.empty() || part.size() > ID_PART_MAX) return false;
    for (const char c : part)
        if (IsBlankOrControl(c) || ID_FORBIDDEN.find(c) != std::string_view::npos) return false;
    return true;
}

// Splits at every dot, so a leading, trailing or doubled dot produces an empty part that IsIdPart
// rejects. For example, "Pub.App" has two parts and passes, "Pub..App" fails at its empty middle
// part, and "App" fails the 2-to-8 count.
bool IsPackageId(std::string_view id) {
    std::size_t parts = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = id.find('.', start);
        if (!IsIdPart(id.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts >= ID_PARTS_MIN && parts <= ID_PARTS_MAX;
}

// A name as one part of an identifier: without blanks and what an identifier can't hold.
std::string IdPart(std::string_view name) {
    std::string part;
    for (const char c : name)
        if (!IsBlankOrControl(c) && c != '.' && ID_FORBIDDEN.find(c) == std::string_view::npos) part += c;
    return part;
}

bool IsHttpUrl(std::string_view url) {
    const auto scheme = [&](std::string_view prefix) {
        return url.size() > prefix.size() && EqualsIgnoringCase(url.substr(0, prefix.size()), prefix);
    };
    return (scheme("http://") || scheme("https://")) && url.size() <= URL_MAX;
}

// A YAML scalar in single quotes: only the quote itself is doubled.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The same locale names the locale file and fills PackageLocale and DefaultLocale, so the three
// files always agree.
std::string Locale(const SetupProject& project) {
    return project.winget.locale.empty() ? DEFAULT_LOCALE : project.winget.locale;
}

std::string Header(const std::string& kind) {
    return "# Written by mksetup for the setup it built.\n"
           "# yaml-language-server: $schema=https://aka.ms/winget-manifest." + kind + "." + WINGET_MANIFEST_VERSION +
           ".schema.json\n\n";
}

std::string Footer(const std::string& type) {
    return "ManifestType: " + type + "\nManifestVersion: " + WINGET_MANIFEST_VERSION + "\n";
}

// Leads all three manifests. An identifier that WingetPackageId rejects is written as ''.
std::string Identity(const SetupProject& project) {
    return "PackageIdentifier: " + Quoted(WingetPackageId(project)) + "\nPackageVersion: " + Quoted(project.version) + "\n";
}

// The last read hits end of file, but gcount still reports its partial bytes, so they are hashed
// too. Only bad() is treated as a read error. The digest is written as uppercase hex.
bool HexSha256OfFile(const std::string& path, std::string& hex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    format::Sha256 hash;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        hash.Update(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return false;
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    hex.clear();
    for (const uint8_t byte : hash.Finish()) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0xF];
    }
    return true;
}

// The scope is machine for an admin setup and user otherwise. The architecture is x64 or x86.
std::string InstallerManifest(const SetupProject& project, const std::string& sha256) {
    using format::launcher_ini::Outcome;
    const std::string architecture = project.architecture == Architecture::X64 ? "x64" : "x86";
    std::string text = Header("installer") + Identity(project);
    text += "InstallerType: exe\n";
    text += std::string("Scope: ") + (project.admin ? "machine" : "user") + "\n";
    text += "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n";
    text += "InstallerSwitches:\n"
            "  Silent: /VERYSILENT\n"
            "  SilentWithProgress: /SILENT\n"
            "  Custom: /SUPPRESSMSGBOXES /NORESTART\n"
            "  Log: /LOG=\"<LOGPATH>\"\n"
            "  InstallLocation: /DIR=\"<INSTALLPATH>\"\n";
    // The setup's own exit codes (the README's table), as the package manager names them.
    const struct {
        int code;
        const char* response;
    } codes[] = {
        {static_cast<int>(Outcome::CouldNotStart), "invalidParameter"},
        {static_cast<int>(Outcome::CancelledBeforeInstall), "cancelledByUser"},
        {static_cast<int>(Outcome::CancelledWhileInstalling), "cancelledByUser"},
        {ANOTHER_RUN_IN_PROGRESS, "installInProgress"},
        {static_cast<int>(Outcome::RestartNeeded), "rebootRequiredToFinish"},
        {static_cast<int>(Outcome::RestartStarted), "rebootInitiated"},
    };
    text += "ExpectedReturnCodes:\n";
    for (const auto& c : codes)
        text += "- InstallerReturnCode: " + std::to_string(c.code) + "\n  ReturnResponse: " + c.response + "\n";
    text += "UpgradeBehavior: install\n";
    // ProductCode and the apps-and-features entry are written only when the project has an
    // uninstaller, and both use project.id. Publisher is left out when it is empty.
    if (project.uninstaller) {
        text += "ProductCode: " + Quoted(project.id) + "\n";
        text += "AppsAndFeaturesEntries:\n- DisplayName: " + Quoted(project.name) + "\n";
        if (!project.publisher.empty()) text += "  Publisher: " + Quoted(project.publisher) + "\n";
        text += "  DisplayVersion: " + Quoted(project.version) + "\n  ProductCode: " + Quoted(project.id) + "\n";
    }
    // The hash goes in unquoted, since it holds only hex digits.
    text += "Installers:\n- Architecture: " + architecture + "\n  InstallerUrl: " + Quoted(project.winget.url) +
            "\n  InstallerSha256: " + sha256 + "\n";
    return text + Footer("installer");
}

// ShortDescription falls back from [Winget] Description to the project's Description and then to
// "Name Version", for example "Tool 1.2".
std::string LocaleManifest(const SetupProject& project) {
    std::string text = Header("defaultLocale") + Identity(project);
    text += "PackageLocale: " + Quoted(Locale(project)) + "\n";
    text += "Publisher: " + Quoted(project.publisher) + "\n";
    text += "PackageName: " + Quoted(project.name) + "\n";
    text += "License: " + Quoted(project.winget.license.empty() ? DEFAULT_LICENSE : project.winget.license) + "\n";
    const std::string description = !project.winget.description.empty() ? project.winget.description
                                    : !project.description.empty()     ? project.description
                                                                       : project.name + " " + project.version;
    text += "ShortDescription: " + Quoted(description) + "\n";
    return text + Footer("defaultLocale");
}

std::string VersionManifest(const SetupProject& project) {
    return Header("version") + Identity(project) + "DefaultLocale: " + Quoted(Locale(project)) + "\n" + Footer("version");
}

}  // namespace

// An explicit [Winget] Id is validated as given and never cleaned. A derived one is cleaned:
// Publisher "Pub Co" with Name "My App" gives "PubCo.MyApp". A publisher made only of forbidden
// characters gives ".MyApp", whose empty first part makes the result empty.
std::string WingetPackageId(const SetupProject& project) {
    const std::string id =
        !project.winget.id.empty() ? project.winget.id : IdPart(project.publisher) + "." + IdPart(project.name);
    return IsPackageId(id) ? id : std::string();
}

// Every check runs and adds its own error, so one call reports all problems. place returns the
// file position recorded for "winget.<key>", or an empty place when the key wasn't read from the
// file.
void CheckWingetProject(const SetupProject& project, ProjectErrors& errors) {
    const auto place = [&](const char* key) {
        const auto it = project.places.find(std::string("winget.") + key);
        return it == project.places.end() ? ProjectPlace{} : it->second;
    };
    if (project.winget.url.empty())
        errors.Add(ProjectError(project, {}, "--winget needs [Winget] Url = where the setup file is downloaded from (https://...)"));
    else if (!IsHttpUrl(project.winget.url))
        errors.Add(ProjectError(project, place("url"), "expected an http:// or https:// address of at most 2048 characters"));
    // The message depends on whether the invalid identifier was given explicitly or derived from
    // Publisher and Name.
    if (WingetPackageId(project).empty())
        errors.Add(ProjectError(project, place("id"),
                                project.winget.id.empty()
                                    ? "--winget: Publisher and Name give no package identifier; set [Winget] Id = Publisher.Application"
                                    : "expected 2 to 8 parts separated by \".\", each 1 to 32 characters without blanks or \\ / : * ? \" < > |"));
    // Lengths are counted in bytes.
    if (project.publisher.size() < NAME_MIN)
        errors.Add(ProjectError(project, {}, "--winget needs [Setup] Publisher (at least 2 characters)"));
    if (project.name.size() < NAME_MIN)
        errors.Add(ProjectError(project, {}, "--winget needs a Name of at least 2 characters"));
    if (project.version.find_first_of(VERSION_FORBIDDEN) != std::string::npos)
        errors.Add(ProjectError(project, {}, "--winget: the Version can't hold any of \\ / : * ? \" < > |"));
}

bool WriteWingetManifests(const SetupProject& project, const std::string& setupFile, const std::string& folder,
                          std::vector<std::string>& written, std::string& error) {
    std::string sha256;
    // The hash is taken before the folder is created, so an unreadable setup file leaves no folder
    // behind.
    if (!HexSha256OfFile(setupFile, sha256)) {
        error = "can't read " + setupFile + " for its SHA-256";
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "can't create " + folder + ": " + ec.message();
        return false;
    }
    const std::string id = WingetPackageId(project);
    // For example: "Pub.App.yaml", "Pub.App.locale.en-US.yaml" and "Pub.App.installer.yaml".
    const std::pair<std::string, std::string> files[] = {
        {id + ".yaml", VersionManifest(project)},
        {id + ".locale." + Locale(project) + ".yaml", LocaleManifest(project)},
        {id + ".installer.yaml", InstallerManifest(project, sha256)},
    };
    for (const auto& [name, text] : files) {
        const fs::path path = fs::path(folder) / name;
        // Stops at the first failed write, with error set by WriteFileReplacing. written then
        // lists only the files already replaced.
        if (!WriteFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end()), error)) return false;
        written.push_back(path.string());
    }
    return true;
}

}  // namespace builder
