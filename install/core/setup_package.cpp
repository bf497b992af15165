/*
 * Reads a package file, from disk or from memory, and fills the setup program's own parts from its
 * records: the text encoding, the tasks page with its conditions and choice key, the message
 * table, the brand line and the application's version. Both loaders run the same steps in the same
 * order: the format parse, then the encoding and the tasks, either of which can fail the load,
 * then the strings, which can't. PackageFileBytes lays blocks, settings and text out again in the
 * file's order, so that a changed package can be parsed back.
 */
#include "install/core/setup_package.h"

#include "format/little_endian.h"
#include "format/package_records.h"
#include "format/text_encoding.h"

namespace {

// The encoding the package's record names; false for one this program can't read.
bool TakeTextEncoding(SetupPackage& package) {
    const format::TextEncoding encoding =
        format::TextEncodingOf(package.records, format::PACKAGE_RECORD_TEXT_ENCODING);
    package.utf8Text = encoding == format::TextEncoding::Utf8;
    // An unknown encoding fails the load; any known encoding other than UTF-8 leaves utf8Text
    // false.
    return encoding != format::TextEncoding::Unknown;
}

}  // namespace

MessageTable FillMessageTable(const SetupStrings& strings) {
    MessageTable messages = DefaultMessageTable();
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        MessageRow& row = messages[code];
        row.caption = strings.MessageCaption[code];
        row.text = strings.MessageText[code];
        // Only a message the format lets be switched off is suppressed by an empty caption; any
        // other keeps its empty caption as it is.
        if (format::MessageCanBeSwitchedOff(code) && row.caption[0] == '\0') row.suppressed = MESSAGE_SUPPRESSED;
    }
    messages[0].argument = strings.ApplicationName;
    return messages;
}

namespace {

// Resets the task fields first, so a package read again keeps none from an earlier one. A missing
// record leaves its field empty, but a tasks record that fails to decode fails the whole load.
bool TakeTasks(SetupPackage& package) {
    package.tasks = {};
    package.taskConditions.clear();
    package.taskChoiceKey.clear();
    if (const auto page = package.records.Find(format::PACKAGE_RECORD_TASKS))
        if (!format::DecodeTaskPage(*page, package.tasks)) return false;
    if (const auto entries = package.records.Find(format::PACKAGE_RECORD_TASK_ENTRIES))
        package.taskConditions = format::DecodeTaskConditions(*entries);
    // The choice key is optional: the result is ignored, and a missing record leaves the key
    // empty.
    format::FindRecordText(package.records, format::PACKAGE_RECORD_TASK_CHOICE_KEY, package.taskChoiceKey);
    return true;
}

void TakeStrings(SetupPackage& package) {
    package.messages = FillMessageTable(package.strings);
    // Without a brand record the brand line falls back to the application's name.
    if (!format::FindRecordText(package.records, format::PACKAGE_RECORD_BRAND_TEXT, package.brandText))
        package.brandText = package.strings.ApplicationName;
    format::FindRecordText(package.records, format::PACKAGE_RECORD_APPLICATION_VERSION, package.applicationVersion);
}

}  // namespace

bool ParseSetupPackage(std::span<const uint8_t> file, SetupPackage& package) {
    if (!format::ParsePackageFile(file, package) || !TakeTextEncoding(package) || !TakeTasks(package)) return false;
    TakeStrings(package);
    return true;
}

bool LoadSetupPackage(const char* path, SetupPackage& package) {
    if (!format::LoadPackageFile(path, package) || !TakeTextEncoding(package) || !TakeTasks(package)) return false;
    TakeStrings(package);
    return true;
}

// Each block is written as a BLOCK_LENGTH_SIZE-byte length stored with format::Store32, then its
// bytes; then exactly SETUP_SETTINGS_SIZE bytes of the settings as they lie in memory; then the
// text.
std::vector<uint8_t> PackageFileBytes(const std::string_view (&blocks)[PACKAGE_BLOCK_COUNT], const SetupSettings& settings,
                                      std::string_view text) {
    std::vector<uint8_t> file;
    const auto append = [&file](std::string_view bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    for (const std::string_view block : blocks) {
        uint8_t length[format::BLOCK_LENGTH_SIZE];
        format::Store32(length, static_cast<uint32_t>(block.size()));
        file.insert(file.end(), length, length + sizeof length);
        append(block);
    }
    append(std::string_view(reinterpret_cast<const char*>(&settings), SETUP_SETTINGS_SIZE));
    append(text);
    return file;
}
