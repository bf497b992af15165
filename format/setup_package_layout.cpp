#include "format/setup_package_layout.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "format/little_endian.h"

namespace format {
namespace {

// A cursor over the string text that never moves past its end. The text carries one extra
// zero byte after the file's bytes, so every string found inside the text is terminated.
class StringCursor {
public:
    StringCursor(const char* text, uint32_t length) : at_(text), end_(text + length) {}

    // The string at the cursor; the cursor moves past it and its zero byte. Null when the text
    // has no (terminated) string left.
    const char* Take() {
        if (at_ >= end_) return nullptr;
        const char* s = at_;
        const void* zero = std::memchr(at_, 0, static_cast<size_t>(end_ - at_));
        // A last string without its terminator ends at the guard byte after the text.
        at_ = zero ? static_cast<const char*>(zero) + 1 : end_;
        return s;
    }
    bool Skip(int32_t count) {
        if (count < 0) return false;
        for (int32_t i = 0; i < count; ++i)
            if (!Take()) return false;
        return true;
    }
    const char* position() const { return at_; }

private:
    const char* at_;
    const char* end_;
};

}  // namespace

// The walk refuses a package whose string text ends before the walk does or before the last
// counted list (the cabinet names included) is complete, and a package with a negative count:
// the names of SetupStrings then never point past the text, and whoever walks a list by its
// count stays inside it.
bool WalkSetupStrings(PackageFile& package, uint32_t* tableEnd) {
    SetupStrings& s = package.strings;
    const SetupSettings& settings = package.settings;
    StringCursor cursor(package.text.get(), package.textLength);
    bool complete = true;
    auto take = [&](const char*& name) {
        name = cursor.Take();
        if (!name) {
            complete = false;
            name = "";
        }
    };
    auto takeMessage = [&](int code) {
        take(s.MessageCaption[code]);
        take(s.MessageText[code]);
    };

    take(s.InstallFileList);
    for (auto& title : s.PageTitle) take(title);
    for (auto& heading : s.PageHeading) take(heading);
    for (auto& body : s.PageBody) take(body);
    take(s.ApplicationName);
    for (const char** line : {&s.WelcomeLine2, &s.WelcomeLine3, &s.WelcomeLine4, &s.WelcomeLine5, &s.WelcomeLine6})
        take(*line);
    for (const char** caption : {&s.OkCaption, &s.CancelCaption, &s.IgnoreCaption, &s.YesCaption, &s.NoCaption,
                                 &s.BrowseCaption, &s.YesToAllCaption})
        take(*caption);
    for (auto& unused : s.Unused) take(unused);
    for (int code = 0; code < MESSAGES_BEFORE_BROWSE; ++code) takeMessage(code);
    take(s.BrowseTitle);
    take(s.BrowseDirectoriesLabel);
    take(s.BrowseDrivesLabel);
    takeMessage(MessageIndex(MessageCode::Finished));
    takeMessage(MessageIndex(MessageCode::RestartNow));
    take(s.RestartNowCaption);
    take(s.RestartLaterCaption);
    takeMessage(MessageIndex(MessageCode::ExtractionFailed));
    if (!complete) return false;

    // The lists: each name points at its first string; the counts decide how many follow.
    const int32_t counts[] = {settings.GroupItemCount, settings.DesktopShortcutCount, settings.SendToShortcutCount,
                              settings.StartMenuShortcutCount, settings.StartupShortcutCount, settings.CabinetCount};
    for (int32_t count : counts)
        if (count < 0) return false;

    s.ProgramGroupName = cursor.position();
    if (settings.GroupItemCount != 0 && !cursor.Take()) return false;
    s.GroupItems = cursor.position();
    if (!cursor.Skip(settings.GroupItemCount)) return false;
    s.DesktopShortcuts = cursor.position();
    if (!cursor.Skip(settings.DesktopShortcutCount)) return false;
    s.SendToShortcuts = cursor.position();
    if (!cursor.Skip(settings.SendToShortcutCount)) return false;
    s.StartMenuShortcuts = cursor.position();
    if (!cursor.Skip(settings.StartMenuShortcutCount)) return false;
    s.StartupShortcuts = cursor.position();
    if (!cursor.Skip(settings.StartupShortcutCount)) return false;
    s.SelfRegisterList = cursor.Take();
    if (!s.SelfRegisterList) return false;
    s.CabinetNames = cursor.position();
    if (!cursor.Skip(settings.CabinetCount)) return false;
    if (tableEnd) *tableEnd = static_cast<uint32_t>(cursor.position() - package.text.get());
    return true;
}

bool ParsePackageFile(std::span<const uint8_t> file, PackageFile& package) {
    size_t at = 0;
    for (PackageBlock& block : package.blocks) {
        block = PackageBlock{};
        if (file.size() - at < BLOCK_LENGTH_SIZE) return false;
        const uint32_t length = Load32(file.data() + at);
        at += BLOCK_LENGTH_SIZE;
        if (length == 0) continue;  // absent
        if (file.size() - at < length) return false;
        block.data.reset(new (std::nothrow) uint8_t[length]);
        if (!block.data) return false;
        std::memcpy(block.data.get(), file.data() + at, length);
        block.length = length;
        at += length;
    }
    if (file.size() - at < SETUP_SETTINGS_SIZE) return false;
    std::memcpy(&package.settings, file.data() + at, SETUP_SETTINGS_SIZE);
    at += SETUP_SETTINGS_SIZE;

    const size_t textLength = file.size() - at;
    if (textLength == 0 || textLength >= UINT32_MAX) return false;
    package.text.reset(new (std::nothrow) char[textLength + 1]);
    if (!package.text) return false;
    std::memcpy(package.text.get(), file.data() + at, textLength);
    package.text[textLength] = '\0';
    package.textLength = static_cast<uint32_t>(textLength);
    uint32_t tableEnd = 0;
    if (!WalkSetupStrings(package, &tableEnd)) return false;
    // A last string without its terminator ends at the guard byte: nothing follows it then.
    const uint32_t restStart = tableEnd < package.textLength ? tableEnd : package.textLength;
    const std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(package.text.get()) + restStart,
                                        package.textLength - restStart);
    return ReadExtensionRecords(rest, package.records) != ExtensionProblem::Truncated;
}

bool LoadPackageFile(const char* path, PackageFile& package) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok && ParsePackageFile(bytes, package);
}

}  // namespace format
