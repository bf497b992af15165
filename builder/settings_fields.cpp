/*
 * Describes each SetupSettings field by name, byte offset, value kind and size, so that settings
 * can be read and written by name without code for each field. FIELDS holds the entries.
 * SettingsFields and FindSettingsField expose them. FormatSettingsField reads the bytes at a
 * field's offset and renders them as text, and ParseSettingsField does the reverse. Every number
 * is moved with a four-byte memcpy, so the struct's bytes are read and written as they sit in
 * memory.
 */
#include "builder/settings_fields.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace builder {
namespace {

// Builds one entry. The # operator turns the member into its name string, offsetof gives its
// place, and the member's sizeof becomes the size that text and reserved fields use as their
// buffer length.
#define VT_FIELD(name, type) {#name, offsetof(format::SetupSettings, name), FieldType::type, sizeof(format::SetupSettings::name)}

// FindSettingsField scans this table in order and returns the first entry whose name matches
// exactly, with case counted.
constexpr SettingsField FIELDS[] = {
    VT_FIELD(BackgroundBitmapSize, Unsigned),
    VT_FIELD(BackgroundBitmapSizeTrueColor, Unsigned),
    VT_FIELD(LogoBitmapSize, Unsigned),
    VT_FIELD(LogoBitmapSizeTrueColor, Unsigned),
    VT_FIELD(TitleText1, Text),
    VT_FIELD(TitleText2, Text),
    VT_FIELD(TitleFont1, Text),
    VT_FIELD(TitleFont2, Text),
    VT_FIELD(TitlePlacement1, Signed),
    VT_FIELD(TitlePlacement2, Signed),
    VT_FIELD(TitleShadow1, Signed),
    VT_FIELD(TitleShadow2, Signed),
    VT_FIELD(BackgroundKind, Signed),
    VT_FIELD(StretchBackground, Signed),
    VT_FIELD(LogoPlacement, Signed),
    VT_FIELD(BackgroundColor, Color),
    VT_FIELD(TextColor, Color),
    VT_FIELD(ShadowColor, Color),
    VT_FIELD(BackgroundStyle, Signed),
    VT_FIELD(BackgroundCaption, Text),
    VT_FIELD(PageEnabled, SlotFlags),
    VT_FIELD(PageStandardText, SlotFlags),
    VT_FIELD(PageTextIsRtf, SlotFlags),
    VT_FIELD(PageWindowColorBackground, SlotFlags),
    VT_FIELD(LaunchAfterSetup, Signed),
    VT_FIELD(LaunchCheckboxCaption, Text),
    VT_FIELD(LaunchProgram, Text),
    VT_FIELD(LaunchNewConsole, Signed),
    VT_FIELD(LaunchShowCommand, Signed),
    VT_FIELD(DefaultInstallFolder, Text),
    VT_FIELD(ExistingFileRule, Signed),
    VT_FIELD(ReplaceReadOnly, Signed),
    VT_FIELD(GroupItemCount, Signed),
    VT_FIELD(DesktopShortcutCount, Signed),
    VT_FIELD(SendToShortcutCount, Signed),
    VT_FIELD(StartMenuShortcutCount, Signed),
    VT_FIELD(StartupShortcutCount, Signed),
    VT_FIELD(CreateUninstaller, Signed),
    VT_FIELD(Reserved1, Reserved),
    VT_FIELD(UninstallerPath, Text),
    VT_FIELD(Reserved2, Reserved),
    VT_FIELD(CabinetCount, Signed),
    VT_FIELD(DeleteCabinets, Signed),
    VT_FIELD(FilesNotInCabinets, Signed),
};
#undef VT_FIELD

// Trims spaces only; tabs stay and make the parse fail. A leading 0x or 0X switches to hex. For
// example " 0x1F " gives 31. "0x" alone is only two characters, so it is read in decimal, stops at
// the x and fails. "-0x5" keeps its sign in front, so it also fails. from_chars takes no plus sign
// and no minus sign for an unsigned T, so "+5" fails and "-1" fails for an unsigned field.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Text that is empty, or only spaces, fails here before from_chars sees it.
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Both checks are needed. An out-of-range value, such as 0x100000000 for uint32_t, sets ec,
    // and trailing junk such as "12a" leaves ptr short of the end.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const SettingsField> SettingsFields() { return FIELDS; }

const SettingsField* FindSettingsField(std::string_view name) {
    for (const auto& field : FIELDS)
        if (name == field.name) return &field;
    return nullptr;
}

std::string FormatSettingsField(const format::SetupSettings& settings, const SettingsField& field) {
    // Raw byte address of the field inside the struct. Each case copies out of it with memcpy, so
    // no unaligned typed read is needed.
    const auto* at = reinterpret_cast<const uint8_t*>(&settings) + field.offset;
    switch (field.type) {
    case FieldType::Unsigned: {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return std::to_string(v);
    }
    case FieldType::Signed: {
        int32_t v;
        std::memcpy(&v, at, 4);
        return std::to_string(v);
    }
    case FieldType::Color: {
        uint32_t v;
        std::memcpy(&v, at, 4);
        char text[16];
        // At least six hex digits, zero-padded: 255 prints as 0x0000FF, and a value above 0xFFFFFF
        // prints with more digits.
        std::snprintf(text, sizeof text, "0x%06X", v);
        return text;
    }
    // strnlen stops at the buffer's end, so a text that fills its whole field without a terminator
    // still stays inside the field.
    case FieldType::Text: return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), field.size));
    case FieldType::SlotFlags: {
        std::string text;
        // Slots are joined by commas with no spaces, for example "1,0,1,1,0,1,1".
        // ParseSettingsField splits on commas and trims spaces, so this output reads back
        // unchanged.
        for (int slot = 0; slot < format::PAGE_SLOT_COUNT; ++slot) {
            int32_t v;
            std::memcpy(&v, at + 4 * slot, 4);
            if (slot) text += ',';
            text += std::to_string(v);
        }
        return text;
    }
    case FieldType::Reserved: {
        // Counts the non-zero bytes rather than printing the contents.
        size_t used = 0;
        for (size_t i = 0; i < field.size; ++i)
            if (at[i]) ++used;
        return used ? std::to_string(used) + " non-zero bytes" : "all zero";
    }
    }
    // Reached only by a FieldType value outside the enum's cases.
    return {};
}

bool ParseSettingsField(format::SetupSettings& settings, const SettingsField& field, std::string_view value,
                        std::string& error) {
    auto* at = reinterpret_cast<uint8_t*>(&settings) + field.offset;
    switch (field.type) {
    // Colours parse like unsigned numbers, so "255" and "0xFF" store the same value.
    case FieldType::Unsigned:
    case FieldType::Color: {
        uint32_t v = 0;
        // A failed parse breaks out of the switch to the "not a number" error at the end; the
        // field is left as it was.
        if (!ParseNumber(value, v)) break;
        std::memcpy(at, &v, 4);
        return true;
    }
    case FieldType::Signed: {
        int32_t v = 0;
        if (!ParseNumber(value, v)) break;
        std::memcpy(at, &v, 4);
        return true;
    }
    case FieldType::Text:
        // The text must be shorter than the buffer so that a terminator fits. With a size of 260,
        // 259 bytes fit and 260 are refused.
        if (value.size() >= field.size) {
            error = std::string(field.name) + ": the text is longer than " + std::to_string(field.size - 1) + " bytes";
            return false;
        }
        // Zeroing first removes any tail left by a longer earlier value and supplies the
        // terminator.
        std::memset(at, 0, field.size);
        std::memcpy(at, value.data(), value.size());
        return true;
    case FieldType::SlotFlags: {
        // Parsed into a local array so that the settings change only when all slots parse.
        int32_t flags[format::PAGE_SLOT_COUNT];
        int count = 0;
        bool ok = true;
        size_t start = 0;
        for (;;) {
            // The text is split at each comma. An empty piece, as in "1,,0" or a trailing comma,
            // fails in ParseNumber. An extra piece fails at the count check before it is parsed.
            const size_t comma = value.find(',', start);
            const auto piece = value.substr(start, comma == std::string_view::npos ? value.npos : comma - start);
            if (count == format::PAGE_SLOT_COUNT || !ParseNumber(piece, flags[count])) {
                ok = false;
                break;
            }
            ++count;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // Fewer pieces than PAGE_SLOT_COUNT also end here.
        if (!ok || count != format::PAGE_SLOT_COUNT) {
            error = std::string(field.name) + ": seven comma-separated numbers expected";
            return false;
        }
        std::memcpy(at, flags, sizeof flags);
        return true;
    }
    // Reserved fields can be shown but never set.
    case FieldType::Reserved:
        error = std::string(field.name) + " is reserved";
        return false;
    }
    // Reached only through a break from a numeric case.
    error = std::string(field.name) + ": not a number: " + std::string(value);
    return false;
}

}  // namespace builder
