#pragma once
// Every text a setup shows, by the name a project file uses in its [Texts] section, with its
// built-in English default. "{app}" in a text stands for the application's name.
#include <cstddef>
#include <span>
#include <string_view>

namespace builder {

enum class TextTarget {
    PageTitle,      // index: format::PageSlot
    PageHeading,    // index: format::PageSlot
    PageBody,       // index: format::PageSlot
    WelcomeLine,    // index: WelcomeLineIndex(2) .. WelcomeLineIndex(6)
    Button,         // index: ButtonText
    MessageCaption, // index: format::MessageIndex of the message's code
    MessageText,    // index: format::MessageIndex of the message's code
    Browse,         // index: BrowseText
    Restart,        // index: RestartButton
    LaunchCheckbox, // the completion page's check box (no index)
    Uninstall,      // index: format::uninstaller_block::Field (Title .. ErrorMessage)
    Named,          // only in the languages' records: the setup program looks it up by name (no index)
    // Carried by name in a record of the package (PACKAGE_RECORD_RUN_TEXTS) and, with index
    // FOR_UNINSTALLER_TOO, of the uninstaller's block (UNINSTALL_RECORD_RUN_TEXTS).
    RunText,
    Tasks,          // index: TaskText (the tasks page's texts and the built-in tasks' descriptions)
};

// RunText's index: where the text goes.
enum RunTextPlace : int { FOR_SETUP_ONLY, FOR_UNINSTALLER_ONLY, FOR_UNINSTALLER_TOO };

// The index of WelcomeLine2 .. WelcomeLine6 among the welcome page's lines.
inline constexpr int FIRST_WELCOME_LINE = 2;
constexpr int WelcomeLineIndex(int line) { return line - FIRST_WELCOME_LINE; }

enum ButtonText : int { BUTTON_OK, BUTTON_CANCEL, BUTTON_IGNORE, BUTTON_YES, BUTTON_NO, BUTTON_BROWSE, BUTTON_YES_TO_ALL };
enum BrowseText : int { BROWSE_TITLE, BROWSE_FOLDERS_LABEL, BROWSE_DRIVES_LABEL };
enum RestartButton : int { RESTART_NOW, RESTART_LATER };
enum TaskText : int { TASKS_TITLE, TASKS_HEADING, TASKS_BODY, TASK_DESKTOP, TASK_STARTUP };

inline constexpr int NO_INDEX = 0;
inline constexpr std::size_t NO_LENGTH_LIMIT = 0;  // no limit but the package's

struct SetupText {
    std::string_view name;
    TextTarget target;
    int index;
    std::string_view text;  // the built-in English text
    std::size_t maxLength;  // NO_LENGTH_LIMIT or the characters its settings field holds
};

std::span<const SetupText> SetupTexts();
// Case-insensitive look-up by name; null when unknown.
const SetupText* FindSetupText(std::string_view name);

}  // namespace builder
