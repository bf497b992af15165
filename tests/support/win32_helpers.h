#pragma once
// What the tests under Wine share: walking, listing and removing a folder tree, and reading the
// registry.
#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace test_support {

// Calls visit for every file and folder below folder with its name relative to it ("sub\\name")
// and its directory entry; a folder comes before what it holds.
void WalkTree(const std::string& folder,
              const std::function<void(const std::string& relative, const WIN32_FIND_DATAA& entry)>& visit);

// Every file and folder below folder, named prefix + its relative name, folders with a trailing
// "\\".
void ListTree(const std::string& folder, const std::string& prefix, std::set<std::string>& out);
// The same with relative names.
std::set<std::string> ListTree(const std::string& folder);

// A file, or a folder and everything in it, gone (read-only files too); what can't be removed
// stays.
void RemoveTree(const std::string& path);

// A string value; nothing when the key or the value is missing or the value is no string.
std::optional<std::string> ReadRegistryString(HKEY root, const std::string& key, const std::string& value);
// A REG_DWORD value; nothing when it is missing or of another type.
std::optional<DWORD> ReadRegistryDword(HKEY root, const std::string& key, const std::string& value);
bool KeyExists(HKEY root, const std::string& key);
// name nullptr: the key's default value.
bool ValueExists(HKEY root, const std::string& key, const char* name);

}  // namespace test_support
