#pragma once
// Reading back who may use a file or folder (Win32 tests).
//
// Wine keeps no DACL of a file or folder: it keeps the Unix mode that the DACL comes closest
// to, and reads that back as a DACL. What survives is whether everybody else has any access,
// so that is what the tests under Wine can see; the exact, protected entries are those of the
// descriptor the programs pass, which the tests read from the descriptor itself.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace access_check {

// The DACL of a file or folder as SDDL text; empty when it can't be read.
inline std::string DaclText(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    char* text = nullptr;
    std::string result;
    if (dacl && ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr))
        result = text;
    if (text) LocalFree(text);
    LocalFree(descriptor);
    return result;
}

// True when the DACL can be read and grants nothing to Everyone, the Users group or
// Authenticated Users.
inline bool GrantsNothingToOthers(const std::string& path) {
    const std::string dacl = DaclText(path);
    return !dacl.empty() && dacl.find(";;;WD)") == std::string::npos && dacl.find(";;;BU)") == std::string::npos &&
           dacl.find(";;;AU)") == std::string::npos;
}

}  // namespace access_check
