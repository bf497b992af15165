#pragma once
// The fields of SetupSettings by name: what the project file sets and what the dump prints.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "format/setup_package_layout.h"

namespace builder {

enum class FieldType { Unsigned, Signed, Color, Text, SlotFlags, Reserved };

struct SettingsField {
    const char* name;
    size_t offset;
    FieldType type;
    size_t size;  // bytes of a text or reserved field
};

std::span<const SettingsField> SettingsFields();
const SettingsField* FindSettingsField(std::string_view name);

// The value as the project file writes it: numbers in decimal, colours as 0xBBGGRR, slot flags
// as seven comma-separated numbers, texts as they are.
std::string FormatSettingsField(const format::SetupSettings& settings, const SettingsField& field);
// False (with a reason) for a value that doesn't parse or a text that doesn't fit its field.
bool ParseSettingsField(format::SetupSettings& settings, const SettingsField& field, std::string_view value,
                        std::string& error);

}  // namespace builder
