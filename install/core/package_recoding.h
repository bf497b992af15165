#pragma once
// A UTF-8 package on a Windows whose ANSI code page is not UTF-8 (portable; the conversion is
// given, common/text_recoding.h).
#include <vector>

#include "common/text_recoding.h"
#include "install/core/setup_package.h"

// Converts every text and name of a UTF-8 package into the ANSI code page: the settings' text
// fields, the string table and the registry text. The page texts need none: the build tool
// writes them as RTF whose characters beyond ASCII are \u escapes, and the composed pages put
// the converted strings in. The uninstaller's image stays as it is (the uninstaller converts
// its own block). False when a text has a character the code page lacks (those characters
// are in missing) or the package can't be read back; the package is then as it was.
// The same recoding serves the other way too: a code-page package in a program whose ANSI code
// page is UTF-8 goes into UTF-8 (resultIsUtf8), so that it installs as it always did.
bool RecodePackageTexts(SetupPackage& package, const common::AnsiRecoder& recode, std::vector<char32_t>& missing,
                        bool resultIsUtf8 = false);
