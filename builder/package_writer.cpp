/*
 * Converts a PackageDescription to the bytes of a setup package and back, and builds block 2 from
 * per-slot page texts. WriteSetupPackage writes, in order: the length-prefixed data blocks; the
 * raw SetupSettings bytes, with the list counts filled in from the lists; a table of
 * zero-terminated strings in one fixed order; and the extension records when there are any.
 * DescribeSetupPackage copies a loaded package's fields back in the same order, using the same
 * counts, so the two functions must change together whenever a string is added or moved.
 */
#include "builder/package_writer.h"

#include <cstring>

#include "format/extension_records.h"
#include "format/little_endian.h"

namespace builder {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + sizeof value);
    format::Store32(out.data() + at, value);
}

// Appends zero-terminated strings to the package bytes. A string that holds a zero byte is still
// written, but it would read back as two strings, so it clears ok_. The caller checks ok() once,
// after the whole table, rather than after every Put.
class StringTable {
public:
    explicit StringTable(std::vector<uint8_t>& out) : out_(out) {}
    void Put(const std::string& s) {
        if (s.find('\0') != std::string::npos) ok_ = false;
        out_.insert(out_.end(), s.begin(), s.end());
        out_.push_back(0);
    }
    void Put(const std::vector<std::string>& list) {
        for (const auto& s : list) Put(s);
    }
    bool ok() const { return ok_; }

private:
    std::vector<uint8_t>& out_;
    bool ok_ = true;
};

// Reads count strings laid end to end from first, stepping from one to the next with
// format::NextString. A count of zero or less gives an empty list.
std::vector<std::string> TakeList(const char* first, int32_t count) {
    std::vector<std::string> list;
    const char* s = first;
    for (int32_t i = 0; i < count; ++i, s = format::NextString(s)) list.emplace_back(s);
    return list;
}

}  // namespace

bool WriteSetupPackage(const PackageDescription& d, std::vector<uint8_t>& file, std::string& error) {
    file.clear();
    // Each block goes out as a 32-bit little-endian length followed by its bytes, in the order of
    // d.blocks. A 3-byte block becomes 03 00 00 00 followed by those three bytes.
    for (const auto& block : d.blocks) {
        if (block.size() > UINT32_MAX) {
            error = "a data block is larger than 4 GiB";
            return false;
        }
        PutU32(file, static_cast<uint32_t>(block.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    // The counts are set on a copy, taken from the lists themselves. Whatever counts d.settings
    // holds are ignored, so the reader finds exactly as many strings as were written.
    format::SetupSettings settings = d.settings;
    settings.GroupItemCount = static_cast<int32_t>(d.GroupItems.size());
    settings.DesktopShortcutCount = static_cast<int32_t>(d.DesktopShortcuts.size());
    settings.SendToShortcutCount = static_cast<int32_t>(d.SendToShortcuts.size());
    settings.StartMenuShortcutCount = static_cast<int32_t>(d.StartMenuShortcuts.size());
    settings.StartupShortcutCount = static_cast<int32_t>(d.StartupShortcuts.size());
    settings.CabinetCount = static_cast<int32_t>(d.CabinetNames.size());
    // The settings go out as the struct's own SETUP_SETTINGS_SIZE bytes, so the struct's in-memory
    // layout is the file layout.
    const auto* raw = reinterpret_cast<const uint8_t*>(&settings);
    file.insert(file.end(), raw, raw + format::SETUP_SETTINGS_SIZE);

    StringTable t(file);
    t.Put(d.InstallFileList);
    for (const auto& s : d.PageTitle) t.Put(s);
    for (const auto& s : d.PageHeading) t.Put(s);
    for (const auto& s : d.PageBody) t.Put(s);
    t.Put(d.ApplicationName);
    for (const auto& s : d.WelcomeLines) t.Put(s);
    for (const std::string* s : {&d.OkCaption, &d.CancelCaption, &d.IgnoreCaption, &d.YesCaption, &d.NoCaption,
                                 &d.BrowseCaption, &d.YesToAllCaption})
        t.Put(*s);
    for (const auto& s : d.Unused) t.Put(s);
    auto putMessage = [&](int code) {
        t.Put(d.Messages[code].caption);
        t.Put(d.Messages[code].text);
    };
    using format::MessageCode;
    // Messages with codes below MESSAGES_BEFORE_BROWSE come first. The browse strings and the
    // restart captions sit between them and the three later messages: Finished, RestartNow and
    // ExtractionFailed.
    for (int code = 0; code < format::MESSAGES_BEFORE_BROWSE; ++code) putMessage(code);
    t.Put(d.BrowseTitle);
    t.Put(d.BrowseDirectoriesLabel);
    t.Put(d.BrowseDrivesLabel);
    putMessage(format::MessageIndex(MessageCode::Finished));
    putMessage(format::MessageIndex(MessageCode::RestartNow));
    t.Put(d.RestartNowCaption);
    t.Put(d.RestartLaterCaption);
    putMessage(format::MessageIndex(MessageCode::ExtractionFailed));
    // The group name is present only when there are group items. DescribeSetupPackage reads it
    // back under the same condition, GroupItemCount != 0.
    if (!d.GroupItems.empty()) t.Put(d.ProgramGroupName);
    t.Put(d.GroupItems);
    t.Put(d.DesktopShortcuts);
    t.Put(d.SendToShortcuts);
    t.Put(d.StartMenuShortcuts);
    t.Put(d.StartupShortcuts);
    t.Put(d.SelfRegisterList);
    t.Put(d.CabinetNames);
    if (!t.ok()) {
        error = "a string holds a zero byte";
        return false;
    }
    // With no records, nothing follows the cabinet names. Otherwise ExtensionWriter encodes the
    // records in the given order, and one refused record fails the whole write.
    if (!d.Records.empty()) {
        format::ExtensionWriter records;
        for (const auto& [tag, bytes] : d.Records) {
            if (!records.Add(tag, bytes)) {
                error = "package record " + std::to_string(tag) + " is empty-tagged or larger than 4 GiB";
                return false;
            }
        }
        file.insert(file.end(), records.bytes().begin(), records.bytes().end());
    }
    return true;
}

PackageDescription DescribeSetupPackage(const format::PackageFile& p) {
    PackageDescription d;
    for (int i = 0; i < format::PACKAGE_BLOCK_COUNT; ++i) {
        const auto bytes = p.blocks[i].bytes();
        d.blocks[i].assign(bytes.begin(), bytes.end());
    }
    d.settings = p.settings;
    const format::SetupStrings& s = p.strings;
    d.InstallFileList = s.InstallFileList;
    for (int i = 0; i < format::PAGE_SLOT_COUNT; ++i) {
        d.PageTitle[i] = s.PageTitle[i];
        d.PageHeading[i] = s.PageHeading[i];
        d.PageBody[i] = s.PageBody[i];
    }
    d.ApplicationName = s.ApplicationName;
    d.WelcomeLines = {s.WelcomeLine2, s.WelcomeLine3, s.WelcomeLine4, s.WelcomeLine5, s.WelcomeLine6};
    d.OkCaption = s.OkCaption;
    d.CancelCaption = s.CancelCaption;
    d.IgnoreCaption = s.IgnoreCaption;
    d.YesCaption = s.YesCaption;
    d.NoCaption = s.NoCaption;
    d.BrowseCaption = s.BrowseCaption;
    d.YesToAllCaption = s.YesToAllCaption;
    for (int i = 0; i < format::UNUSED_STRING_COUNT; ++i) d.Unused[i] = s.Unused[i];
    for (int code = 0; code < format::MESSAGE_CODE_COUNT; ++code) d.Messages[code] = {s.MessageCaption[code], s.MessageText[code]};
    d.BrowseTitle = s.BrowseTitle;
    d.BrowseDirectoriesLabel = s.BrowseDirectoriesLabel;
    d.BrowseDrivesLabel = s.BrowseDrivesLabel;
    d.RestartNowCaption = s.RestartNowCaption;
    d.RestartLaterCaption = s.RestartLaterCaption;
    const format::SetupSettings& st = p.settings;
    if (st.GroupItemCount != 0) d.ProgramGroupName = s.ProgramGroupName;
    d.GroupItems = TakeList(s.GroupItems, st.GroupItemCount);
    d.DesktopShortcuts = TakeList(s.DesktopShortcuts, st.DesktopShortcutCount);
    d.SendToShortcuts = TakeList(s.SendToShortcuts, st.SendToShortcutCount);
    d.StartMenuShortcuts = TakeList(s.StartMenuShortcuts, st.StartMenuShortcutCount);
    d.StartupShortcuts = TakeList(s.StartupShortcuts, st.StartupShortcutCount);
    d.SelfRegisterList = s.SelfRegisterList;
    d.CabinetNames = TakeList(s.CabinetNames, st.CabinetCount);
    for (const format::ExtensionRecord& record : p.records.all())
        d.Records.emplace_back(record.tag, std::vector<uint8_t>(record.bytes.begin(), record.bytes.end()));
    return d;
}

std::vector<uint8_t> MakePageTextsBlock(const format::SetupSettings& settings,
                                        const std::array<std::string, format::PAGE_SLOT_COUNT>& texts) {
    std::vector<uint8_t> block;
    for (int slot = 0; slot < format::PAGE_SLOT_COUNT; ++slot) {
        // Only slots that are enabled and use their own text contribute a record: a 32-bit length,
        // then the bytes. With slots 0 and 3 qualifying and texts "ab" and "xyz", the block is 02
        // 00 00 00 'a' 'b' 03 00 00 00 'x' 'y' 'z'. The texts of all other slots are ignored.
        if (settings.PageEnabled[slot] == 0 || settings.PageStandardText[slot] != 0) continue;
        PutU32(block, static_cast<uint32_t>(texts[slot].size()));
        block.insert(block.end(), texts[slot].begin(), texts[slot].end());
    }
    return block;
}

}  // namespace builder
