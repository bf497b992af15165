/*
 * Converts a package's texts with a given recoder and rebuilds the package from the converted
 * bytes. The four blocks are gathered with only the registry text recoded, the settings are copied
 * and their fixed text fields recoded in place by RecodeField, and the string table is recoded
 * while the records after it are kept. PackageFileBytes then serializes all of this and
 * ParseSetupPackage reads it back into a fresh package. The task texts, language fields, named
 * texts and brand line go onto that package, and it replaces the caller's only at the end, so
 * every failure returns before the caller's package changes.
 */
#include "install/core/package_recoding.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "format/little_endian.h"

namespace {

// A zero-terminated text field of the settings, converted in place.
bool RecodeField(char* field, std::size_t size, const common::AnsiRecoder& recode, std::vector<char32_t>& missing) {
    // strnlen bounds the read, so a field filled to its full size without a terminator is still
    // read only within the field.
    const std::string_view text(field, strnlen(field, size));
    std::string ansi;
    if (!recode(text, ansi, missing)) return false;
    // The result needs room for its terminating zero: a 32-byte field takes at most 31 bytes, so a
    // 31-byte result fits and a 32-byte one fails.
    if (ansi.size() >= size) return false;  // a code-page text that grows past its field as UTF-8
    // Clearing the whole field first leaves no bytes of the longer old text after the new
    // terminator.
    std::memset(field, 0, size);
    std::memcpy(field, ansi.data(), ansi.size());
    return true;
}

}  // namespace

bool RecodePackageTexts(SetupPackage& package, const common::AnsiRecoder& recode, std::vector<char32_t>& missing,
                        bool resultIsUtf8) {
    // Failures are gathered with "&& ok" after each call rather than returning at once, so every
    // text still goes through the recoder after an earlier one failed.
    bool ok = true;
    std::string_view blocks[PACKAGE_BLOCK_COUNT];
    std::string registry;
    for (int id = 0; id < PACKAGE_BLOCK_COUNT; ++id) {
        const PackageBlock& block = package.blocks[id];
        // Each view points into the package's own data; the registry text's view is replaced by
        // the recoded copy in registry, which must stay alive until PackageFileBytes reads it.
        blocks[id] = std::string_view(reinterpret_cast<const char*>(block.data.get()), block.length);
        if (id == RegistryText && block.present()) {
            ok = common::RecodeStrings(blocks[id], recode, registry, missing) && ok;
            blocks[id] = registry;
        }
    }

    // A copy, so the package's own settings stay as they were when a later step fails.
    SetupSettings settings = package.settings;
    struct Field {
        char* text;
        std::size_t size;
    };
    const Field fields[] = {
        {settings.TitleText1, sizeof settings.TitleText1},
        {settings.TitleText2, sizeof settings.TitleText2},
        {settings.TitleFont1, sizeof settings.TitleFont1},
        {settings.TitleFont2, sizeof settings.TitleFont2},
        {settings.BackgroundCaption, sizeof settings.BackgroundCaption},
        {settings.LaunchCheckboxCaption, sizeof settings.LaunchCheckboxCaption},
        {settings.LaunchProgram, sizeof settings.LaunchProgram},
        {settings.DefaultInstallFolder, sizeof settings.DefaultInstallFolder},
        {settings.UninstallerPath, sizeof settings.UninstallerPath},
    };
    for (const Field& field : fields) ok = RecodeField(field.text, field.size, recode, missing) && ok;

    // The string table, string by string; the tagged records after it stay as they are.
    uint32_t tableEnd = 0;
    // Finds where the string table ends; the clamp on the next line keeps substr within the text.
    if (!format::WalkSetupStrings(package, &tableEnd)) return false;
    if (tableEnd > package.textLength) tableEnd = package.textLength;
    const std::string_view text(package.text.get(), package.textLength);
    std::string strings;
    ok = common::RecodeStrings(text.substr(0, tableEnd), recode, strings, missing) && ok;
    // The chosen language's texts that the table has no place for, and the brand line.
    std::map<std::string, std::string, std::less<>> namedTexts;
    for (const auto& [name, named] : package.namedTexts) ok = recode(named, namedTexts[name], missing) && ok;
    std::string brandText;
    ok = recode(package.brandText, brandText, missing) && ok;
    // Nothing is built when any text failed to convert.
    if (!ok) return false;
    // The tagged records follow the recoded table unchanged.
    strings.append(text.substr(tableEnd));

    SetupPackage recoded;
    if (!ParseSetupPackage(PackageFileBytes(blocks, settings, strings), recoded)) return false;
    // The tasks page's texts, which live in a record (as the run's language gave them).
    recoded.tasks = package.tasks;
    format::TaskPage& tasks = recoded.tasks;
    std::vector<std::string*> taskTexts{&tasks.title, &tasks.heading, &tasks.body};
    for (format::SetupTask& task : tasks.tasks) taskTexts.push_back(&task.description);
    for (std::string* taskText : taskTexts) {
        std::string converted;
        if (!recode(*taskText, converted, missing)) return false;
        *taskText = std::move(converted);
    }
    // The rebuilt bytes keep the old encoding record, so the flag the parse set from it is
    // replaced by the encoding the conversion produced.
    recoded.utf8Text = resultIsUtf8;
    // The language fields are carried over from the old package; the named texts and brand line
    // take their recoded copies.
    recoded.languageCode = package.languageCode;
    recoded.languageId = package.languageId;
    recoded.namedTexts = std::move(namedTexts);
    recoded.brandText = std::move(brandText);
    package = std::move(recoded);
    return true;
}
