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

#include <set>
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

// A descriptor's DACL taken apart: the entries of a descriptor as a program builds it, for the
// exact, protected entries that Wine does not keep on disk.
inline std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string result = text;
    LocalFree(text);
    return result;
}

inline std::string WellKnown(WELL_KNOWN_SID_TYPE type) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    return CreateWellKnownSid(type, nullptr, sid, &size) ? SidText(sid) : "?";
}

inline std::string CurrentUser() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[512];
    DWORD size = 0;
    const bool found = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return found ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "?";
}

struct AccessList {
    bool protectedList = false;
    std::set<std::string> sids;
    bool allFullControl = true;         // every entry allows FILE_ALL_ACCESS
    bool allHandedDown = true;          // ... to files and folders below
    bool allAllowing = true;
    bool readable = true;               // the descriptor could be read
};

inline AccessList Describe(PSECURITY_DESCRIPTOR descriptor) {
    AccessList list;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.protectedList = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    for (DWORD i = 0; present && dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            list.allAllowing = false;
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        list.sids.insert(SidText(const_cast<DWORD*>(&allowed->SidStart)));
        if ((allowed->Mask & FILE_ALL_ACCESS) != FILE_ALL_ACCESS) list.allFullControl = false;
        if ((header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) !=
            (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
            list.allHandedDown = false;
    }
    return list;
}

}  // namespace access_check
