#pragma once
// Every text a setup shows, by the name a project file uses in its [Texts] section, with its
// built-in English default. "{app}" in a text stands for the application's name.
#include <cstddef>
#include <span>
#include <string_view>

namespace builder {

enum class TextTarget {
    PageTitle,      // index: page slot
    PageHeading,    // index: page slot
    PageBody,       // index: page slot
    WelcomeLine,    // index 0..4: WelcomeLine2 .. WelcomeLine6
    Button,         // index: ButtonText
    MessageCaption, // index: message code
    MessageText,    // index: message code
    Browse,         // index: 0 title, 1 folders label, 2 drives label
    Restart,        // index: 0 now, 1 later
    LaunchCheckbox, // the completion page's check box
    Uninstall,      // index: format::uninstall_data::Field (Title .. ErrorMessage)
};

enum ButtonText { ButtonOk, ButtonCancel, ButtonIgnore, ButtonYes, ButtonNo, ButtonBrowse, ButtonYesToAll };

struct SetupText {
    std::string_view name;
    TextTarget target;
    int index;
    std::string_view text;  // the built-in English text
    std::size_t maxLength;  // 0: no limit but the package's
};

std::span<const SetupText> SetupTexts();
// Case-insensitive look-up by name; null when unknown.
const SetupText* FindSetupText(std::string_view name);

}  // namespace builder
