#include "builder/setup_texts.h"

#include <array>

#include "builder/text_util.h"
#include "format/uninstall_data.h"

namespace builder {
namespace {

// The completion page's check box caption lives in a 100-byte settings field.
constexpr std::size_t LAUNCH_CHECKBOX_MAX = 99;

using format::uninstall_data::Field;

constexpr int FieldIndex(Field f) { return static_cast<int>(f); }

constexpr SetupText TEXTS[] = {
    // Page captions (the wizard's title bar). Slots: 0 welcome, 1 licence, 2 before installing,
    // 3 folder, 4 progress, 5 after installing, 6 finish.
    {"WelcomeTitle", TextTarget::PageTitle, 0, "Welcome", 0},
    {"LicenseTitle", TextTarget::PageTitle, 1, "License Agreement", 0},
    {"BeforeInstallTitle", TextTarget::PageTitle, 2, "Before You Install", 0},
    {"FolderTitle", TextTarget::PageTitle, 3, "Choose the Folder", 0},
    {"ProgressTitle", TextTarget::PageTitle, 4, "Installing", 0},
    {"AfterInstallTitle", TextTarget::PageTitle, 5, "Getting Started", 0},
    {"FinishTitle", TextTarget::PageTitle, 6, "Setup Complete", 0},
    // The built-in page texts.
    {"WelcomeLine2", TextTarget::WelcomeLine, 0, "This program will install {app} on your computer.", 0},
    {"WelcomeLine3", TextTarget::WelcomeLine, 1,
     "It is strongly recommended that you close all other programs before you go on.", 0},
    {"WelcomeLine4", TextTarget::WelcomeLine, 2, "Choose Next to continue, or Cancel to leave Setup.", 0},
    {"WelcomeLine5", TextTarget::WelcomeLine, 3, "", 0},
    {"WelcomeLine6", TextTarget::WelcomeLine, 4, "", 0},
    {"FolderHeading", TextTarget::PageHeading, 3, "Choose the folder", 0},
    {"FolderBody", TextTarget::PageBody, 3,
     "Setup will install {app} into the folder below. To install it elsewhere, type another folder or "
     "choose Browse.",
     0},
    {"ProgressHeading", TextTarget::PageHeading, 4, "Installing", 0},
    {"ProgressBody", TextTarget::PageBody, 4, "Please wait while Setup installs %s on your computer.", 0},
    {"FinishHeading", TextTarget::PageHeading, 6, "Setup is complete", 0},
    {"FinishBody", TextTarget::PageBody, 6, "%s has been installed on your computer.", 0},
    {"LaunchCheckbox", TextTarget::LaunchCheckbox, 0, "Start {app} now", LAUNCH_CHECKBOX_MAX},
    // Buttons of the message dialogs and of the folder browser.
    {"OkButton", TextTarget::Button, ButtonOk, "OK", 0},
    {"CancelButton", TextTarget::Button, ButtonCancel, "Cancel", 0},
    {"IgnoreButton", TextTarget::Button, ButtonIgnore, "Ignore", 0},
    {"YesButton", TextTarget::Button, ButtonYes, "&Yes", 0},
    {"NoButton", TextTarget::Button, ButtonNo, "&No", 0},
    {"BrowseButton", TextTarget::Button, ButtonBrowse, "&Browse...", 0},
    {"YesToAllButton", TextTarget::Button, ButtonYesToAll, "Yes to &All", 0},
    {"BrowseTitle", TextTarget::Browse, 0, "Choose a folder", 0},
    {"BrowseFoldersLabel", TextTarget::Browse, 1, "&Folders:", 0},
    {"BrowseDrivesLabel", TextTarget::Browse, 2, "Dri&ves:", 0},
    {"RestartNowButton", TextTarget::Restart, 0, "Restart &now", 0},
    {"RestartLaterButton", TextTarget::Restart, 1, "Restart &later", 0},
    // Messages, by code. An empty caption turns a message off (codes 0-13 and 16).
    {"CancelSetupCaption", TextTarget::MessageCaption, 0, "{app} Setup", 0},
    {"CancelSetupText", TextTarget::MessageText, 0, "Do you really want to stop installing %s?", 0},
    {"FileExistsCaption", TextTarget::MessageCaption, 1, "File exists", 0},
    {"FileExistsText", TextTarget::MessageText, 1, "This file exists already. Replace it?", 0},
    {"ReadOnlyFileCaption", TextTarget::MessageCaption, 2, "Read-only file", 0},
    {"ReadOnlyFileText", TextTarget::MessageText, 2, "This file exists and is read-only. Replace it?", 0},
    {"NewerFileCaption", TextTarget::MessageCaption, 3, "Newer file", 0},
    {"NewerFileText", TextTarget::MessageText, 3,
     "The file on your computer is newer than the one Setup would install. Replace it?", 0},
    {"FolderErrorCaption", TextTarget::MessageCaption, 4, "Setup", 0},
    {"FolderErrorText", TextTarget::MessageText, 4, "Setup could not create this folder:", 0},
    {"FileMissingCaption", TextTarget::MessageCaption, 5, "Setup", 0},
    {"FileMissingText", TextTarget::MessageText, 5, "Setup could not find this file:", 0},
    {"ReadErrorCaption", TextTarget::MessageCaption, 6, "Setup", 0},
    {"ReadErrorText", TextTarget::MessageText, 6, "Setup could not read this file:", 0},
    {"DiskFullCaption", TextTarget::MessageCaption, 7, "Setup", 0},
    {"DiskFullText", TextTarget::MessageText, 7, "The disk is full.", 0},
    {"DeleteErrorCaption", TextTarget::MessageCaption, 8, "Setup", 0},
    {"DeleteErrorText", TextTarget::MessageText, 8, "Setup could not delete this file:", 0},
    {"OutOfMemoryCaption", TextTarget::MessageCaption, 9, "Setup", 0},
    {"OutOfMemoryText", TextTarget::MessageText, 9, "There is not enough memory to go on.", 0},
    {"ExtractionStoppedCaption", TextTarget::MessageCaption, 10, "Setup", 0},
    {"ExtractionStoppedText", TextTarget::MessageText, 10, "Extracting the application's files was stopped.", 0},
    {"WriteErrorCaption", TextTarget::MessageCaption, 11, "Setup", 0},
    {"WriteErrorText", TextTarget::MessageText, 11, "Setup could not write this file:", 0},
    {"StartErrorCaption", TextTarget::MessageCaption, 12, "Setup", 0},
    {"StartErrorText", TextTarget::MessageText, 12, "Setup could not start.", 0},
    {"UnexpectedErrorCaption", TextTarget::MessageCaption, 13, "Setup", 0},
    {"UnexpectedErrorText", TextTarget::MessageText, 13, "An unexpected error occurred.", 0},
    {"FinishedCaption", TextTarget::MessageCaption, 14, "Setup", 0},
    {"FinishedText", TextTarget::MessageText, 14, "Setup has finished.", 0},
    {"RestartCaption", TextTarget::MessageCaption, 15, "Restart Windows", 0},
    {"RestartText", TextTarget::MessageText, 15,
     "Some files are in use. Setup will finish installing them when Windows starts again. Restart Windows "
     "now?",
     0},
    {"DamagedSetupCaption", TextTarget::MessageCaption, 16, "Setup", 0},
    {"DamagedSetupText", TextTarget::MessageText, 16,
     "Setup could not extract the application's files. The setup files may be damaged.", 0},
    // The uninstaller's texts.
    {"UninstallTitle", TextTarget::Uninstall, FieldIndex(Field::Title), "{app} Uninstall", 0},
    {"UninstallConfirm", TextTarget::Uninstall, FieldIndex(Field::ConfirmMessage),
     "Remove {app} and all of its parts from your computer?", 0},
    {"UninstallInUse", TextTarget::Uninstall, FieldIndex(Field::InUseMessage),
     "{app} is running. Close it, then choose OK.", 0},
    {"UninstallDone", TextTarget::Uninstall, FieldIndex(Field::SuccessMessage),
     "{app} has been removed from your computer.", 0},
    {"UninstallError", TextTarget::Uninstall, FieldIndex(Field::ErrorMessage),
     "{app} could not be removed.", 0},
};

}  // namespace

std::span<const SetupText> SetupTexts() { return TEXTS; }

const SetupText* FindSetupText(std::string_view name) {
    for (const auto& text : TEXTS)
        if (EqualsIgnoringCase(text.name, name)) return &text;
    return nullptr;
}

}  // namespace builder
