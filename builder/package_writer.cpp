#include "builder/package_writer.h"

#include <cstring>

namespace builder {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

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

std::vector<std::string> TakeList(const char* first, int32_t count) {
    std::vector<std::string> list;
    const char* s = first;
    for (int32_t i = 0; i < count; ++i, s = NextString(s)) list.emplace_back(s);
    return list;
}

}  // namespace

bool WriteSetupPackage(const PackageDescription& d, std::vector<uint8_t>& file, std::string& error) {
    file.clear();
    for (const auto& block : d.blocks) {
        if (block.size() > UINT32_MAX) {
            error = "a data block is larger than 4 GiB";
            return false;
        }
        PutU32(file, static_cast<uint32_t>(block.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    SetupSettings settings = d.settings;
    settings.GroupItemCount = static_cast<int32_t>(d.GroupItems.size());
    settings.DesktopShortcutCount = static_cast<int32_t>(d.DesktopShortcuts.size());
    settings.SendToShortcutCount = static_cast<int32_t>(d.SendToShortcuts.size());
    settings.StartMenuShortcutCount = static_cast<int32_t>(d.StartMenuShortcuts.size());
    settings.StartupShortcutCount = static_cast<int32_t>(d.StartupShortcuts.size());
    settings.CabinetCount = static_cast<int32_t>(d.CabinetNames.size());
    const auto* raw = reinterpret_cast<const uint8_t*>(&settings);
    file.insert(file.end(), raw, raw + SETUP_SETTINGS_SIZE);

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
    for (int code = 0; code <= 13; ++code) {
        t.Put(d.Messages[code].caption);
        t.Put(d.Messages[code].text);
    }
    t.Put(d.BrowseTitle);
    t.Put(d.BrowseDirectoriesLabel);
    t.Put(d.BrowseDrivesLabel);
    for (int code : {14, 15}) {
        t.Put(d.Messages[code].caption);
        t.Put(d.Messages[code].text);
    }
    t.Put(d.RestartNowCaption);
    t.Put(d.RestartLaterCaption);
    t.Put(d.Messages[16].caption);
    t.Put(d.Messages[16].text);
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
    return true;
}

PackageDescription DescribeSetupPackage(const SetupPackage& p) {
    PackageDescription d;
    for (int i = 0; i < PACKAGE_BLOCK_COUNT; ++i) {
        const auto bytes = p.blocks[i].bytes();
        d.blocks[i].assign(bytes.begin(), bytes.end());
    }
    d.settings = p.settings;
    const SetupStrings& s = p.strings;
    d.InstallFileList = s.InstallFileList;
    for (int i = 0; i < PAGE_SLOT_COUNT; ++i) {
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
    // The two skipped strings follow YesToAllCaption.
    d.Unused[0] = NextString(s.YesToAllCaption);
    d.Unused[1] = NextString(NextString(s.YesToAllCaption));
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code)
        d.Messages[code] = {p.messages[code].caption, p.messages[code].text};
    d.BrowseTitle = s.BrowseTitle;
    d.BrowseDirectoriesLabel = s.BrowseDirectoriesLabel;
    d.BrowseDrivesLabel = s.BrowseDrivesLabel;
    d.RestartNowCaption = s.RestartNowCaption;
    d.RestartLaterCaption = s.RestartLaterCaption;
    const SetupSettings& st = p.settings;
    if (st.GroupItemCount != 0) d.ProgramGroupName = s.ProgramGroupName;
    d.GroupItems = TakeList(s.GroupItems, st.GroupItemCount);
    d.DesktopShortcuts = TakeList(s.DesktopShortcuts, st.DesktopShortcutCount);
    d.SendToShortcuts = TakeList(s.SendToShortcuts, st.SendToShortcutCount);
    d.StartMenuShortcuts = TakeList(s.StartMenuShortcuts, st.StartMenuShortcutCount);
    d.StartupShortcuts = TakeList(s.StartupShortcuts, st.StartupShortcutCount);
    d.SelfRegisterList = s.SelfRegisterList;
    d.CabinetNames = TakeList(s.CabinetNames, st.CabinetCount);
    return d;
}

std::vector<uint8_t> MakePageTextsBlock(const SetupSettings& settings,
                                        const std::array<std::string, PAGE_SLOT_COUNT>& texts) {
    std::vector<uint8_t> block;
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        if (settings.PageEnabled[slot] == 0 || settings.PageStandardText[slot] != 0) continue;
        PutU32(block, static_cast<uint32_t>(texts[slot].size()));
        block.insert(block.end(), texts[slot].begin(), texts[slot].end());
    }
    return block;
}

}  // namespace builder
