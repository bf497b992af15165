#include "install/core/package_recoding.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "format/little_endian.h"

namespace {

// A zero-terminated text field of the settings, converted in place.
bool RecodeField(char* field, std::size_t size, const common::AnsiRecoder& recode, std::vector<char32_t>& missing) {
    const std::string_view text(field, strnlen(field, size));
    std::string ansi;
    if (!recode(text, ansi, missing)) return false;
    if (ansi.size() >= size) return false;  // a code-page text that grows past its field as UTF-8
    std::memset(field, 0, size);
    std::memcpy(field, ansi.data(), ansi.size());
    return true;
}

void AppendBytes(std::vector<uint8_t>& file, std::string_view bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }

}  // namespace

bool RecodePackageTexts(SetupPackage& package, const common::AnsiRecoder& recode, std::vector<char32_t>& missing,
                        bool resultIsUtf8) {
    std::vector<uint8_t> file;
    bool ok = true;
    for (int id = 0; id < PACKAGE_BLOCK_COUNT; ++id) {
        const PackageBlock& block = package.blocks[id];
        std::string_view bytes(reinterpret_cast<const char*>(block.data.get()), block.length);
        std::string recoded;
        if (id == RegistryText && block.present()) {
            ok = common::RecodeStrings(bytes, recode, recoded, missing) && ok;
            bytes = recoded;
        }
        uint8_t length[4];
        format::Store32(length, static_cast<uint32_t>(bytes.size()));
        file.insert(file.end(), length, length + sizeof length);
        AppendBytes(file, bytes);
    }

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
    const auto* settingsBytes = reinterpret_cast<const uint8_t*>(&settings);
    file.insert(file.end(), settingsBytes, settingsBytes + SETUP_SETTINGS_SIZE);

    // The string table, string by string; the tagged records after it stay as they are.
    uint32_t tableEnd = 0;
    if (!format::WalkSetupStrings(package, &tableEnd)) return false;
    if (tableEnd > package.textLength) tableEnd = package.textLength;
    const std::string_view text(package.text.get(), package.textLength);
    std::string strings;
    ok = common::RecodeStrings(text.substr(0, tableEnd), recode, strings, missing) && ok;
    if (!ok) return false;
    AppendBytes(file, strings);
    AppendBytes(file, text.substr(tableEnd));

    SetupPackage recoded;
    if (!ParseSetupPackage(file, recoded)) return false;
    // The tasks page's texts, which live in a record.
    format::TaskPage& tasks = recoded.tasks;
    std::vector<std::string*> taskTexts{&tasks.title, &tasks.heading, &tasks.body};
    for (format::SetupTask& task : tasks.tasks) taskTexts.push_back(&task.description);
    for (std::string* taskText : taskTexts) {
        std::string converted;
        if (!recode(*taskText, converted, missing)) return false;
        *taskText = std::move(converted);
    }
    recoded.utf8Text = resultIsUtf8;
    package = std::move(recoded);
    return true;
}
