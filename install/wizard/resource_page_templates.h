#pragma once
// The page text templates from the program's resources of type 300.
#include <windows.h>

#include "install/wizard/page_texts.h"

class ResourcePageTemplates final : public PageTemplates {
public:
    explicit ResourcePageTemplates(HINSTANCE instance) : instance_(instance) {}
    bool Template(const char* name, std::string_view& text) override;

private:
    HINSTANCE instance_;
};
