/*
 * Holds the table of every text a setup shows: each entry pairs the name a project's [Texts]
 * section uses with where the text goes (a TextTarget and an index whose meaning depends on that
 * target) and its built-in English default. The small constexpr helpers fill in the target, index
 * and length limit, so each table line states only what differs. SetupTexts hands out the whole
 * table in its written order, and FindSetupText finds one entry by name, without regard to case.
 * The table is constant and has static storage, so the spans, views and pointers handed out stay
 * valid for the whole run.
 */
#include "builder/setup_texts.h"

#include <array>

#include "builder/text_util.h"
#include "format/setup_package_layout.h"
#include "format/setup_text_names.h"
#include "format/uninstaller_block.h"

namespace builder {
namespace {

using format::MessageCode;
using format::uninstaller_block::Field;
namespace text_names = format::text_names;

// The completion page's check box caption lives in a settings field of its own.
constexpr std::size_t LAUNCH_CHECKBOX_MAX = sizeof(format::SetupSettings::LaunchCheckboxCaption) - 1;

// An entry indexed by a page slot, as PageTitle, PageHeading and PageBody expect; one slot can
// carry a title, a heading and a body, told apart only by the target.
constexpr SetupText Page(std::string_view name, TextTarget target, format::PageSlot slot, std::string_view text) {
    return {name, target, slot, text, NO_LENGTH_LIMIT};
}
// An entry whose index is a plain number of the target's own numbering: a button, browse, restart
// or tasks constant, or WelcomeLineIndex(n), which maps WelcomeLine2 to 0 and WelcomeLine6 to 4.
constexpr SetupText Indexed(std::string_view name, TextTarget target, int index, std::string_view text) {
    return {name, target, index, text, NO_LENGTH_LIMIT};
}
// A message's caption. Its index comes from format::MessageIndex, the same index the matching
// Message entry uses, so a caption and its text differ only in the target.
constexpr SetupText Caption(std::string_view name, MessageCode code, std::string_view text) {
    return {name, TextTarget::MessageCaption, format::MessageIndex(code), text, NO_LENGTH_LIMIT};
}
// A message's text, at the same index as its caption (see Caption).
constexpr SetupText Message(std::string_view name, MessageCode code, std::string_view text) {
    return {name, TextTarget::MessageText, format::MessageIndex(code), text, NO_LENGTH_LIMIT};
}
// An uninstaller text, indexed by its field of the uninstaller block, converted to int.
constexpr SetupText Uninstaller(std::string_view name, Field field, std::string_view text) {
    return {name, TextTarget::Uninstall, static_cast<int>(field), text, NO_LENGTH_LIMIT};
}

// A text the setup program looks up by its name alone, so the index is NO_INDEX and goes unused.
constexpr SetupText Named(std::string_view name, std::string_view text) {
    return {name, TextTarget::Named, NO_INDEX, text, NO_LENGTH_LIMIT};
}
// A text carried by name. The index is a RunTextPlace that says whether it goes to the setup, the
// uninstaller or both.
constexpr SetupText RunNamed(std::string_view name, RunTextPlace place, std::string_view text) {
    return {name, TextTarget::RunText, place, text, NO_LENGTH_LIMIT};
}

// Only the LaunchCheckbox entry has a length limit: its text goes into a fixed settings field, and
// LAUNCH_CHECKBOX_MAX is the field's size less one byte, kept for the terminating zero. Every
// other entry uses NO_LENGTH_LIMIT and is held only to the package's own limits. WelcomeLine5 and
// WelcomeLine6 default to empty texts. Some defaults use "{app}" and others "%s", as the comments
// above each group say; a translation should keep the same placeholders.
constexpr SetupText TEXTS[] = {
    // Page captions (the wizard's title bar).
    Page("WelcomeTitle", TextTarget::PageTitle, format::SLOT_WELCOME, "Welcome"),
    Page("LicenseTitle", TextTarget::PageTitle, format::SLOT_LICENSE, "License Agreement"),
    Page("BeforeInstallTitle", TextTarget::PageTitle, format::SLOT_BEFORE, "Before You Install"),
    Page("FolderTitle", TextTarget::PageTitle, format::SLOT_FOLDER, "Choose the Folder"),
    Page("ProgressTitle", TextTarget::PageTitle, format::SLOT_PROGRESS, "Installing"),
    Page("AfterInstallTitle", TextTarget::PageTitle, format::SLOT_AFTER, "Getting Started"),
    Page("FinishTitle", TextTarget::PageTitle, format::SLOT_COMPLETE, "Setup Complete"),
    // The built-in page texts.
    Indexed("WelcomeLine2", TextTarget::WelcomeLine, WelcomeLineIndex(2), "This program will install {app} on your computer."),
    Indexed("WelcomeLine3", TextTarget::WelcomeLine, WelcomeLineIndex(3),
            "It is strongly recommended that you close all other programs before you go on."),
    Indexed("WelcomeLine4", TextTarget::WelcomeLine, WelcomeLineIndex(4), "Choose Next to continue, or Cancel to leave Setup."),
    Indexed("WelcomeLine5", TextTarget::WelcomeLine, WelcomeLineIndex(5), ""),
    Indexed("WelcomeLine6", TextTarget::WelcomeLine, WelcomeLineIndex(6), ""),
    Page("FolderHeading", TextTarget::PageHeading, format::SLOT_FOLDER, "Choose the folder"),
    Page("FolderBody", TextTarget::PageBody, format::SLOT_FOLDER,
         "Setup will install {app} into the folder below. To install it elsewhere, type another folder or "
         "choose Browse."),
    Page("ProgressHeading", TextTarget::PageHeading, format::SLOT_PROGRESS, "Installing"),
    Page("ProgressBody", TextTarget::PageBody, format::SLOT_PROGRESS, "Please wait while Setup installs %s on your computer."),
    Page("FinishHeading", TextTarget::PageHeading, format::SLOT_COMPLETE, "Setup is complete"),
    Page("FinishBody", TextTarget::PageBody, format::SLOT_COMPLETE, "%s has been installed on your computer."),
    {"LaunchCheckbox", TextTarget::LaunchCheckbox, NO_INDEX, "Start {app} now", LAUNCH_CHECKBOX_MAX},
    // Buttons of the message dialogs and of the folder browser.
    Indexed("OkButton", TextTarget::Button, BUTTON_OK, "OK"),
    Indexed("CancelButton", TextTarget::Button, BUTTON_CANCEL, "Cancel"),
    Indexed("IgnoreButton", TextTarget::Button, BUTTON_IGNORE, "Ignore"),
    Indexed("YesButton", TextTarget::Button, BUTTON_YES, "&Yes"),
    Indexed("NoButton", TextTarget::Button, BUTTON_NO, "&No"),
    Indexed("BrowseButton", TextTarget::Button, BUTTON_BROWSE, "&Browse..."),
    Indexed("YesToAllButton", TextTarget::Button, BUTTON_YES_TO_ALL, "Yes to &All"),
    Indexed("BrowseTitle", TextTarget::Browse, BROWSE_TITLE, "Choose a folder"),
    Indexed("BrowseFoldersLabel", TextTarget::Browse, BROWSE_FOLDERS_LABEL, "&Folders:"),
    Indexed("BrowseDrivesLabel", TextTarget::Browse, BROWSE_DRIVES_LABEL, "Dri&ves:"),
    Indexed("RestartNowButton", TextTarget::Restart, RESTART_NOW, "Restart &now"),
    Indexed("RestartLaterButton", TextTarget::Restart, RESTART_LATER, "Restart &later"),
    // Messages, by code. An empty caption turns a message off (all but Finished and RestartNow).
    Caption("CancelSetupCaption", MessageCode::ConfirmAbandon, "{app} Setup"),
    Message("CancelSetupText", MessageCode::ConfirmAbandon, "Do you really want to stop installing %s?"),
    Caption("FileExistsCaption", MessageCode::ReplaceExisting, "File exists"),
    Message("FileExistsText", MessageCode::ReplaceExisting, "This file exists already. Replace it?"),
    Caption("ReadOnlyFileCaption", MessageCode::ReplaceReadOnly, "Read-only file"),
    Message("ReadOnlyFileText", MessageCode::ReplaceReadOnly, "This file exists and is read-only. Replace it?"),
    Caption("NewerFileCaption", MessageCode::ReplaceNewer, "Newer file"),
    Message("NewerFileText", MessageCode::ReplaceNewer,
            "The file on your computer is newer than the one Setup would install. Replace it?"),
    Caption("FolderErrorCaption", MessageCode::FolderNotCreated, "Setup"),
    Message("FolderErrorText", MessageCode::FolderNotCreated, "Setup could not create this folder:"),
    Caption("FileMissingCaption", MessageCode::FileNotFound, "Setup"),
    Message("FileMissingText", MessageCode::FileNotFound, "Setup could not find this file:"),
    Caption("ReadErrorCaption", MessageCode::FileNotRead, "Setup"),
    Message("ReadErrorText", MessageCode::FileNotRead, "Setup could not read this file:"),
    Caption("DiskFullCaption", MessageCode::DiskFull, "Setup"),
    Message("DiskFullText", MessageCode::DiskFull, "The disk is full."),
    Caption("DeleteErrorCaption", MessageCode::FileNotDeleted, "Setup"),
    Message("DeleteErrorText", MessageCode::FileNotDeleted, "Setup could not delete this file:"),
    Caption("OutOfMemoryCaption", MessageCode::OutOfMemory, "Setup"),
    Message("OutOfMemoryText", MessageCode::OutOfMemory, "There is not enough memory to go on."),
    Caption("ExtractionStoppedCaption", MessageCode::ReaderAborted, "Setup"),
    Message("ExtractionStoppedText", MessageCode::ReaderAborted, "Extracting the application's files was stopped."),
    Caption("WriteErrorCaption", MessageCode::FileNotWritten, "Setup"),
    Message("WriteErrorText", MessageCode::FileNotWritten, "Setup could not write this file:"),
    Caption("StartErrorCaption", MessageCode::StartFailed, "Setup"),
    Message("StartErrorText", MessageCode::StartFailed, "Setup could not start."),
    Caption("UnexpectedErrorCaption", MessageCode::UnexpectedError, "Setup"),
    Message("UnexpectedErrorText", MessageCode::UnexpectedError, "An unexpected error occurred."),
    Caption("FinishedCaption", MessageCode::Finished, "Setup"),
    Message("FinishedText", MessageCode::Finished, "Setup has finished."),
    Caption("RestartCaption", MessageCode::RestartNow, "Restart Windows"),
    Message("RestartText", MessageCode::RestartNow,
            "Some files are in use. Setup will finish installing them when Windows starts again. Restart Windows "
            "now?"),
    Caption("DamagedSetupCaption", MessageCode::ExtractionFailed, "Setup"),
    Message("DamagedSetupText", MessageCode::ExtractionFailed,
            "Setup could not extract the application's files. The setup files may be damaged."),
    // What the setup program shows of its own, by name (format/setup_text_names.h).
    Named(text_names::LICENSE_ACCEPT, "I &accept the agreement"),
    Named(text_names::LICENSE_DECLINE, "I &do not accept the agreement"),
    Named(text_names::BACK_BUTTON, "< &Back"),
    Named(text_names::NEXT_BUTTON, "&Next >"),
    Named(text_names::INSTALL_BUTTON, "&Install"),
    Named(text_names::FINISH_BUTTON, "&Finish"),
    Named(text_names::LANGUAGE_TITLE, "Select Setup Language"),
    Named(text_names::LANGUAGE_PROMPT, "Select the language to use during the installation:"),
    // The tasks page and the built-in tasks ("%s": the application's name).
    Indexed("TasksTitle", TextTarget::Tasks, TASKS_TITLE, "Select Additional Tasks"),
    Indexed("TasksHeading", TextTarget::Tasks, TASKS_HEADING, "Select Additional Tasks"),
    Indexed("TasksBody", TextTarget::Tasks, TASKS_BODY,
            "Select the additional tasks you would like Setup to perform while installing %s, then click Next."),
    Indexed("TaskDesktop", TextTarget::Tasks, TASK_DESKTOP, "Create a &desktop shortcut"),
    Indexed("TaskStartup", TextTarget::Tasks, TASK_STARTUP, "&Start %s when Windows starts"),
    // The uninstaller's texts.
    Uninstaller("UninstallTitle", Field::Title, "{app} Uninstall"),
    Uninstaller("UninstallConfirm", Field::ConfirmMessage, "Remove {app} and all of its parts from your computer?"),
    Uninstaller("UninstallInUse", Field::InUseMessage, "{app} is running. Close it, then choose OK."),
    Uninstaller("UninstallDone", Field::SuccessMessage, "{app} has been removed from your computer."),
    Uninstaller("UninstallError", Field::ErrorMessage, "{app} could not be removed."),
    // Programs run, other runs of the same product and the application while it runs ("%s":
    // the program's or the application's name, then the exit code).
    RunNamed("RunProgress", FOR_SETUP_ONLY, "Running %s..."),
    RunNamed("RunFailedCaption", FOR_SETUP_ONLY, "Setup"),
    RunNamed("RunFailedText", FOR_SETUP_ONLY,
          "%s could not be completed (exit code %s). Setup will undo the changes it made."),
    RunNamed("AlreadyRunningCaption", FOR_SETUP_ONLY, "Setup"),
    RunNamed("AlreadyRunningText", FOR_SETUP_ONLY,
          "Another setup or uninstall of %s is running. Wait until it has finished, then try again."),
    RunNamed("AppRunningCaption", FOR_UNINSTALLER_TOO, "Setup"),
    RunNamed("AppRunningText", FOR_UNINSTALLER_TOO,
          "%s is running. Close it, then click Retry to continue or Cancel to exit Setup."),
    RunNamed("RetryButton", FOR_SETUP_ONLY, "&Retry"),
    RunNamed("UninstallAlreadyRunning", FOR_UNINSTALLER_ONLY,
          "Another setup or uninstall of %s is running. Wait until it has finished, then try again."),
};

}  // namespace

// The whole table in the order it is written above. The span views the static array, so it needs
// no copy and never dangles.
std::span<const SetupText> SetupTexts() { return TEXTS; }

// A linear scan, which is enough for a table of this size. It returns the first entry whose name
// matches without regard to case, so "welcometitle" finds "WelcomeTitle". It returns null for an
// unknown name, and the caller decides what to report.
const SetupText* FindSetupText(std::string_view name) {
    for (const auto& text : TEXTS)
        if (EqualsIgnoringCase(text.name, name)) return &text;
    return nullptr;
}

}  // namespace builder
