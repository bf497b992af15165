/*
 * Fills the seven page slots from two sources. ComposePageTexts walks the enabled slots in order,
 * and a slot without standard text takes the next PageTexts record from RecordCursor, so records
 * are used in slot order. A slot with standard text is composed by FillTemplate into a fresh
 * buffer. The writing goes through TextWriter, which drops bytes past its capacity and, for UTF-8
 * packages, escapes non-ASCII characters for RTF. Composed buffers are kept in owned_ beside the
 * slot's view, and Release clears both.
 */
#include "install/wizard/page_texts.h"

#include <cstring>
#include <new>
#include <string_view>

#include "format/little_endian.h"
#include "format/utf8.h"
#include "install/wizard/message_text.h"

namespace {

// Walks the length-prefixed records of the PageTexts block without leaving it.
class RecordCursor {
public:
    explicit RecordCursor(const PackageBlock& block) : at_(block.data.get()), left_(block.length) {}

    bool Next(PageText& out) {
        // Fewer than 4 bytes can't hold a length prefix, and exhausting the cursor makes every
        // later call fail as well.
        if (left_ < 4) return Exhaust();
        const uint32_t length = format::Load32(at_);
        // Compared with left_ - 4, which can't underflow after the check above, rather than adding
        // 4 to length; e.g. 10 bytes left and a length of 7 is refused, since only 6 bytes follow
        // the prefix.
        if (length > left_ - 4) return Exhaust();
        out.text = reinterpret_cast<const char*>(at_ + 4);
        out.length = length;
        at_ += 4 + size_t(length);
        // Cannot wrap, because length is at most left_ - 4 here.
        left_ -= 4 + length;
        return true;
    }

private:
    bool Exhaust() {
        left_ = 0;
        return false;
    }
    const uint8_t* at_;
    uint32_t left_;
};

// A fixed output buffer that drops what does not fit.
class TextWriter {
public:
    TextWriter(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void Put(char c) {
        // Bytes past capacity are dropped silently, so length_ never exceeds capacity_.
        if (length_ < capacity_) buffer_[length_++] = c;
    }
    void Put(const char* s) {
        while (s && *s) Put(*s++);
    }
    // A UTF-8 string in RTF: ASCII as it is, every other character as \uN? (UTF-16 units,
    // signed), so that the page shows it whatever the system's code page.
    void PutEscapingUtf8(const char* s) {
        const std::string_view text(s ? s : "");
        std::size_t i = 0;
        while (i < text.size()) {
            char32_t c = 0;
            // A byte that DecodeUtf8 rejects becomes '?', and the walk steps one byte past it.
            if (!format::DecodeUtf8(text, i, c)) {
                Put('?');
                ++i;
            } else if (c < 0x80) {
                Put(static_cast<char>(c));
            } else if (c < 0x10000) {
                PutUnicodeUnit(c);
            } else {
                // A character beyond U+FFFF becomes a surrogate pair; e.g. for U+1F600, 0x1F600 -
                // 0x10000 = 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
                // 0xDE00.
                PutUnicodeUnit(0xD800 + ((c - 0x10000) >> 10));
                PutUnicodeUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        }
    }
    size_t length() const { return length_; }

private:
    void PutUnicodeUnit(char32_t unit) {
        // The unit as a signed 16-bit number, as the format's \uN escape takes it.
        const int value = static_cast<int16_t>(unit);
        char digits[8];
        size_t count = 0;
        for (unsigned rest = static_cast<unsigned>(value < 0 ? -value : value); rest != 0 || count == 0; rest /= 10)
            digits[count++] = static_cast<char>('0' + rest % 10);
        Put("\\u");
        if (value < 0) Put('-');
        while (count > 0) Put(digits[--count]);
        Put('?');
    }
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

const char* TemplateNameOf(int slot) {
    switch (slot) {
    // Slot 0 uses the welcome template and slots 3, 4 and 6 the general one; every other slot has
    // no template.
    case 0: return "RTF";
    case 3:
    case 4:
    case 6: return "GENERAL";
    default: return nullptr;
    }
}

// Copies the template with its placeholders ("%s" in the welcome template, "%t" in the
// general one) replaced by the strings in order; placeholders beyond the strings vanish and
// any other "%" pair is copied as it stands.
size_t FillTemplate(std::string_view tmpl, char placeholder, const char* const* strings, int count,
                    bool utf8, char* out) {
    TextWriter writer(out, COMPOSED_TEXT_SIZE);
    int next = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        // A '%' as the last character has no pair and is copied as it stands.
        if (c == '%' && i + 1 < tmpl.size()) {
            if (tmpl[i + 1] == placeholder) {
                if (next < count) {
                    if (utf8)
                        writer.PutEscapingUtf8(strings[next]);
                    else
                        writer.Put(strings[next]);
                }
                // Counts past count as well; e.g. three %t with two parts writes the heading, the
                // body, then nothing.
                ++next;
            } else {
                writer.Put(c);
                writer.Put(tmpl[i + 1]);
            }
            // A pair is consumed whole, so "%%s" copies "%%" and then "s" rather than filling in a
            // string.
            ++i;
            continue;
        }
        writer.Put(c);
    }
    return writer.length();
}

}  // namespace

// Resetting owned_ frees the composed texts, while views of package records only drop their
// pointers.
void ComposedPageTexts::Release() {
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        slots_[slot] = {};
        owned_[slot].reset();
    }
}

bool ComposePageTexts(const SetupPackage& package, PageTemplates& templates, ComposedPageTexts& texts) {
    const SetupSettings& settings = package.settings;
    const SetupStrings& s = package.strings;
    const PackageBlock& block = package.block(PageTexts);
    RecordCursor records(block);

    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        // Disabled slots stay empty and take no record.
        if (settings.PageEnabled[slot] == 0) continue;
        // Without a PageTexts block, a slot that wants a record falls through to its template
        // instead.
        if (settings.PageStandardText[slot] == 0 && block.present()) {
            PageText record;
            // A missing or overlong record leaves this slot empty, but the slot still counts as
            // done.
            if (records.Next(record)) texts.slots_[slot] = record;
            continue;
        }
        const char* name = TemplateNameOf(slot);
        // An enabled slot that has no template, such as slot 1, stays empty.
        if (!name) continue;
        std::string_view tmpl;
        // A template that can't be loaded stops the whole composition, and slots filled before it
        // keep their texts.
        if (!templates.Template(name, tmpl)) return false;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[COMPOSED_TEXT_SIZE]);
        if (!buffer) return false;

        size_t length;
        if (slot == SLOT_WELCOME) {
            // Six strings fill the welcome template's %s placeholders in order; a null string
            // writes nothing.
            const char* lines[] = {s.ApplicationName, s.WelcomeLine2, s.WelcomeLine3,
                                   s.WelcomeLine4,    s.WelcomeLine5, s.WelcomeLine6};
            length = FillTemplate(tmpl, 's', lines, 6, package.utf8Text, buffer.get());
        } else {
            char body[FORMATTED_BODY_SIZE];
            const char* bodyText = s.PageBody[slot];
            // The folder page's body goes in unformatted; the others get the application name in
            // place of their first "%s", cut at FORMATTED_BODY_SIZE - 1 characters.
            if (slot != SLOT_FOLDER) {
                FormatWithArgument(s.PageBody[slot], s.ApplicationName, body, sizeof body);
                bodyText = body;
            }
            const char* parts[] = {s.PageHeading[slot], bodyText};
            length = FillTemplate(tmpl, 't', parts, 2, package.utf8Text, buffer.get());
        }
        // The view is taken before the buffer moves into owned_; moving a unique_ptr keeps the
        // array where it is, so the pointer stays valid.
        texts.slots_[slot] = {buffer.get(), static_cast<uint32_t>(length)};
        texts.owned_[slot] = std::move(buffer);
    }
    return true;
}
