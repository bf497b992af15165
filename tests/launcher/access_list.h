#pragma once
// Reading access lists back, for the tests of the launcher's work folder (Windows, under Wine).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <set>
#include <string>

namespace launcher_test {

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

// What the file system keeps of a file's access list. (This Wine keeps no descriptor: it gives
// back one made from the Unix permissions, which it set from the list it was given.)
inline AccessList ReadStoredAccessList(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS ||
        !descriptor) {
        AccessList unreadable;
        unreadable.readable = false;
        return unreadable;
    }
    AccessList list = Describe(descriptor);
    LocalFree(descriptor);
    return list;
}

// Entries that would let other users in.
inline const std::set<std::string> OTHERS = {"S-1-1-0" /* Everyone */, "S-1-5-11" /* Authenticated Users */,
                                      "S-1-5-32-545" /* Users */};

// True also when the list could not be read: a check that saw nothing passes nothing.
inline bool AdmitsOthers(const AccessList& list) {
    if (!list.readable) return true;
    for (const std::string& sid : list.sids)
        if (OTHERS.count(sid)) return true;
    return false;
}

}  // namespace launcher_test
