#include "install/wizard/resource_page_templates.h"

#include <cstring>

bool ResourcePageTemplates::Template(const char* name, std::string_view& text) {
    HRSRC found = FindResourceA(instance_, name, "#300");
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance_, found);
    if (!loaded) return false;
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    if (!bytes) return false;
    // The template ends at its zero byte; one without it ends with the resource.
    const size_t size = SizeofResource(instance_, found);
    const void* zero = std::memchr(bytes, 0, size);
    text = std::string_view(bytes, zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size);
    return true;
}
