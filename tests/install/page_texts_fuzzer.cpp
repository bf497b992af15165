// Page text composition over an arbitrary PageTexts block: byte 0 says which slots are shown,
// byte 1 which use the built-in text, the rest is the block. Every text must lie inside the
// block or inside its own buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/wizard/page_texts.h"

namespace {

class FixedTemplates : public PageTemplates {
public:
    bool Template(const char* name, std::string_view& text) override {
        text = std::strcmp(name, "RTF") == 0 ? std::string_view("{\\rtf1 %s\\par %s %s %s %s %s %s %x}")
                                             : std::string_view("{\\rtf1 %t\\par %t %t %%}");
        return true;
    }
};

bool Inside(const void* p, size_t length, const void* begin, size_t size) {
    const auto* b = static_cast<const uint8_t*>(begin);
    const auto* q = static_cast<const uint8_t*>(p);
    return q >= b && length <= size && q - b <= static_cast<ptrdiff_t>(size - length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const std::string longText(3000, 'L');
    SetupPackage package;
    SetupStrings& s = package.strings;
    s.ApplicationName = "App %s %d";
    s.WelcomeLine2 = longText.c_str();
    s.WelcomeLine3 = s.WelcomeLine4 = s.WelcomeLine5 = s.WelcomeLine6 = "line";
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        package.settings.PageEnabled[slot] = (data[0] >> slot) & 1;
        package.settings.PageStandardText[slot] = (data[1] >> slot) & 1;
        s.PageHeading[slot] = "Heading";
        s.PageBody[slot] = slot == 4 ? longText.c_str() : "Body of %s with 100%";
    }
    PackageBlock& block = package.blocks[PageTexts];
    block.length = static_cast<uint32_t>(size - 2);
    if (block.length) {
        block.data.reset(new uint8_t[block.length]);
        std::memcpy(block.data.get(), data + 2, block.length);
    }
    FixedTemplates templates;
    ComposedPageTexts texts;
    if (!ComposePageTexts(package, templates, texts)) std::abort();
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        const PageText& t = texts.Slot(slot);
        if (!t.text) {
            if (t.length != 0) std::abort();
            continue;
        }
        if (t.length > COMPOSED_TEXT_SIZE && !Inside(t.text, t.length, block.data.get(), block.length)) std::abort();
        // Touch every byte, so that a text reaching past its storage is caught.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < t.length; ++i) sum = sum + static_cast<uint8_t>(t.text[i]);
    }
    texts.Release();
    return 0;
}
