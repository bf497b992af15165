#pragma once
// The build tool's project file: one readable text that describes a whole setup.
//
//   [Setup]        Name, Version, Publisher, Id, Folder, Group, Compression, MaxCabinetSize,
//                  ExistingFiles, ReplaceReadOnly, Launch, LaunchChecked, Icon, Output,
//                  Privileges, Architecture, Uninstaller, SignTool, BrandText, DisplayIcon,
//                  Languages (codes; default: every built-in language), LanguageFiles (a
//                  vendor's own language files, builder/language_table.h), AppMutex
//   [Pages]        Welcome, License, BeforeInstall, Folder, Progress, AfterInstall, Finish,
//                  Language (a page that lets the user choose the language first)
//   [Background]   Kind, Window, Caption, Color, TextColor, ShadowColor, Picture,
//                  TrueColorPicture, Logo, TrueColorLogo, LogoPlacement, Stretch,
//                  Title1, Title1Font, Title1Placement, Title1Shadow (and the same for Title2)
//   [Tasks]        Task = NAME [| DESCRIPTION] [| unchecked] (desktop and startup are built in)
//   [Files]        File = SOURCE [| DESTINATION FOLDER] [| recursive register keep] [| task=NAME]
//   [Registry]     Value = KEY | NAME | DATA [| TYPE] [| keep] [| task=NAME]
//   [Shortcuts]    Group, Desktop, SendTo, StartMenu, Startup = NAME | TARGET [| field=value ...]
//                  (task=NAME among the fields; "task=!NAME": made when NAME is not chosen)
//   [Uninstall]    Remove = PATH (files the application makes as it runs)
//   [Delete]       Path = MACRO\PATH (files and folders the setup removes before it copies;
//                  wildcards in the last part: format/delete_entry.h)
//   [Run]          Program = TARGET [| arguments=...] [| silentargs=...] [| wait=yes|no]
//                  [| success=0,3010] [| condition=...] [| progress=...] (format/run_entry.h)
//   [UninstallRun] the same, run by the uninstaller before it removes anything
//   [Texts]        any text by name (builder/setup_texts.h), for English
//   [Texts.CODE]   the same for the language of that code ([Texts.de])
//   [Version]      Company, Product, Description, Copyright, FileVersion, ProductVersion
//   [Winget]       Id, Url, License, ShortDescription, Locale (the package manager's manifests)
//
// Names of sections and keys are compared without regard to case; "#" and ";" begin comment
// lines; paths are relative to the project file's folder. The README has the reference.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/compressor.h"
#include "format/run_entry.h"
#include "format/setup_package_layout.h"

namespace builder {

// Where a setting was written: for errors found after reading (a missing source file, say).
struct ProjectPlace {
    int line = 0;
    std::string key;
};

struct FileRule {
    std::string source;       // as written: a file or a wildcard in its last part
    std::string destination;  // a folder: relative to the install folder, or headed by a path macro
    bool recursive = false;   // the wildcard also matches in subfolders, which are kept
    bool selfRegister = false;
    bool keep = false;  // never removed by the uninstaller
    std::string task;   // the task it depends on ("!" first: made when not chosen); empty: none
    ProjectPlace place;
};

struct RegistryRule {
    std::string key;  // full root name, "\", sub-key path
    std::string name;  // "" is the key's default value
    std::string data;
    std::string type;  // the package's type name: String, Unexpanded String, Multiple Strings, DWORD, Binary/Hex
    bool keep = false;
    std::string task;  // as FileRule::task
    ProjectPlace place;
};

enum class ShortcutPlace { Group, Desktop, SendTo, StartMenu, Startup };
inline constexpr int SHORTCUT_PLACE_COUNT = 5;

struct ShortcutRule {
    ShortcutPlace where = ShortcutPlace::Desktop;
    std::string name, target, arguments, icon, iconIndex, workingFolder, hotkey, show;
    std::string task;  // as FileRule::task; a Desktop or Startup shortcut depends on the built-in task when offered
    ProjectPlace place;
};

// A program of [Run] or [UninstallRun].
struct RunRule {
    format::RunEntry entry;
    ProjectPlace place;
};

struct PageRule {
    bool enabled = false;
    std::string textFile;  // a plain or RTF text for the page; empty: the built-in text
    ProjectPlace place;
};

enum class Architecture { X64, X86 };

struct BackgroundTitle {
    std::string text;
    std::string font = "36,0,700,1,0,0,Times New Roman";
    int placement = 0;
    bool shadow = true;
};

// A task of the [Tasks] section: a check box of the tasks page.
struct TaskRule {
    std::string name;
    std::string description;  // empty for a built-in task: its text of [Texts]
    bool checked = true;
    ProjectPlace place;
};

struct SetupProject {
    std::string projectPath;  // the project file as given
    std::string baseFolder;   // its folder: relative paths start here

    // [Setup]
    std::string name, version, publisher, id, folder, group, launch, output, signTool;
    std::string icon;         // an .ico file of the project: the setup's programs' icon
    std::string displayIcon;  // the Add/Remove Programs icon, a path on the target (empty: derived)
    std::optional<std::string> brandText;  // the line at the wizard's bottom left (Name Version)
    CompressionSpec compression{CompressionKind::Lzx, 21, 0};
    uint64_t maxCabinetSize = 0;  // 0: one cabinet
    // ExistingFiles: "update" (the default) replaces an existing file unless its version
    // resource is newer (rule 0 and the package's keep-newer-versions record); the other
    // values are the package's rules as they are, without that record.
    int existingFileRule = 0;
    bool keepNewerVersions = true;
    bool replaceReadOnly = false;
    bool launchChecked = true;
    bool admin = true;
    bool uninstaller = true;
    Architecture architecture = Architecture::X64;

    // [Pages], by slot
    std::array<PageRule, format::PAGE_SLOT_COUNT> pages{};

    // [Background]
    int backgroundKind = 1;   // 0 colour, 1 gradient, 2 picture
    int backgroundStyle = 0;  // 0 framed, 1 borderless, 2 none
    std::optional<std::string> caption;
    uint32_t backgroundColor = 0x800000, textColor = 0xFFFFFF, shadowColor = 0x000000;  // COLORREF
    std::array<std::string, 4> pictures;  // picture, true-colour picture, logo, true-colour logo
    int logoPlacement = 0;
    bool stretch = false;
    std::array<std::optional<BackgroundTitle>, 2> titles;

    // [Version]: the setup's programs' version information; empty: derived (builder/setup_derive.h)
    std::string company, product, description, copyright, fileVersion, productVersion;

    // [Winget]: what the package manager's manifests need beyond the rest (builder/winget_manifest.h)
    struct WingetRule {
        std::string id, url, license, description, locale;
    } winget;

    std::vector<TaskRule> tasks;  // in the page's order
    std::vector<FileRule> files;
    std::vector<RegistryRule> registry;
    std::vector<ShortcutRule> shortcuts;
    std::vector<std::string> extraRemovals;
    struct DeleteRule {
        std::string path;  // a macro and a path below its folder (format/delete_entry.h)
        ProjectPlace place;
    };
    std::vector<DeleteRule> deletions;  // [Delete], in the project's order
    std::map<std::string, std::string> texts;  // [Texts] (English), by the text's canonical name
    // [Setup] Languages: the codes in the project's order (the first is the language of the
    // package's own strings); empty: English and every built-in language.
    std::vector<std::string> languages;
    std::vector<std::string> languageFiles;  // [Setup] LanguageFiles, paths as written
    // [Texts.CODE], by the code in lower case, and the line of each such section's header.
    std::map<std::string, std::map<std::string, std::string>> languageTexts;
    std::map<std::string, int> languageTextsLines;
    bool languagePage = false;  // [Pages] Language
    std::vector<RunRule> runs;           // [Run], in the project's order
    std::vector<RunRule> uninstallRuns;  // [UninstallRun]
    std::vector<std::string> appMutexes;  // [Setup] AppMutex: the application's mutexes while it runs

    // Where each [Setup]/[Pages]/[Background] key was set, by "section.key" in lower case.
    std::map<std::string, ProjectPlace> places;
    int filesLine = 0;  // the [Files] header, for errors about the whole list
};

// The errors of a project, each "FILE:LINE: key: what is wrong", gathered so that one run
// reports them all (the first MAX_REPORTED_ERRORS of them).
inline constexpr std::size_t MAX_REPORTED_ERRORS = 25;
class ProjectErrors {
public:
    void Add(std::string error) {
        if (errors_.size() < MAX_REPORTED_ERRORS) errors_.push_back(std::move(error));
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    std::size_t count() const { return count_; }
    // One error a line; "and N more" when some were left out.
    std::string Text() const;

private:
    std::vector<std::string> errors_;
    std::size_t count_ = 0;
};

// Values given on the build tool's command line (--define NAME=VALUE); "{#NAME}" anywhere in
// the project stands for VALUE. Names are compared without regard to case.
using ProjectDefines = std::map<std::string, std::string>;
// A name --define accepts: letters, digits, "_", "." and "-".
bool IsDefineName(std::string_view name);

// Reads a project text. False with every error found, one a line (ProjectErrors::Text), in
// error; what could be read is in project even then.
bool ParseSetupProject(std::string_view text, const std::string& projectPath, SetupProject& project,
                       std::string& error, const ProjectDefines& defines = {});

// "FILE:LINE: key: message" (the line and key left out when unknown).
std::string ProjectError(const SetupProject& project, const ProjectPlace& place, const std::string& message);

}  // namespace builder
