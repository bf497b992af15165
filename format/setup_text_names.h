#pragma once
// The names of the texts that a setup program looks up by name in a language's record
// (format/language_records.h), because the package's string table has no place for them. The
// build tool writes them under these names (the names a project's [Texts] uses), the setup
// program reads them; a package without them leaves the setup program's own English.
#include <string_view>

namespace format::text_names {

inline constexpr std::string_view LICENSE_ACCEPT = "LicenseAccept";
inline constexpr std::string_view LICENSE_DECLINE = "LicenseDecline";
inline constexpr std::string_view BACK_BUTTON = "BackButton";
inline constexpr std::string_view NEXT_BUTTON = "NextButton";
inline constexpr std::string_view INSTALL_BUTTON = "InstallButton";
inline constexpr std::string_view FINISH_BUTTON = "FinishButton";
inline constexpr std::string_view CANCEL_BUTTON = "CancelButton";
inline constexpr std::string_view LANGUAGE_TITLE = "LanguageTitle";
inline constexpr std::string_view LANGUAGE_PROMPT = "LanguagePrompt";

}  // namespace format::text_names
