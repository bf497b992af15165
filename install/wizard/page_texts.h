#pragma once
// Page text composition: every enabled wizard page slot gets its text either from a record of
// the package's PageTexts block or composed from one of the program's two RTF templates
// ("RTF" for the welcome page, "GENERAL" for the folder, progress and completion pages) and
// strings of the package.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "install/core/setup_package.h"

inline constexpr size_t COMPOSED_TEXT_SIZE = 5000;  // one composed page text, at most
inline constexpr size_t FORMATTED_BODY_SIZE = 484;  // a body formatted with the name

// The program's two templates: their text up to the zero byte that ends it. The Win32 side
// reads them from the resources of type 300; tests give fixed texts.
class PageTemplates {
public:
    virtual ~PageTemplates() = default;
    // False when the template can't be found or loaded.
    virtual bool Template(const char* name, std::string_view& text) = 0;
};

struct PageText {
    const char* text = nullptr;  // not zero-terminated; length bounds it
    uint32_t length = 0;
};

// The texts of the seven slots. Texts from the package point into its PageTexts block;
// composed texts are owned here.
class ComposedPageTexts {
public:
    const PageText& Slot(int slot) const { return slots_[slot]; }
    void Release();

private:
    friend bool ComposePageTexts(const SetupPackage&, PageTemplates&, ComposedPageTexts&);
    PageText slots_[PAGE_SLOT_COUNT];
    std::unique_ptr<char[]> owned_[PAGE_SLOT_COUNT];
};

// Fills every enabled slot. A PageTexts record whose length runs past the block, or a block
// with too few records, leaves that slot (and every later one that wants a record) empty.
// A composed text is cut at COMPOSED_TEXT_SIZE bytes, a formatted body at 483 characters. The
// strings of a UTF-8 package go into the templates with \uN? escapes beyond ASCII.
// False when a template can't be loaded.
bool ComposePageTexts(const SetupPackage& package, PageTemplates& templates, ComposedPageTexts& texts);
