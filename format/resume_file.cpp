/*
 * Writes and reads the resume file that a setup run ending in a restart leaves for the next run.
 * EncodeResumeFile appends the two lists, the registry text, the raw settings bytes and, when
 * there is one, the log path, in that order. DecodeResumeFile reads them back in the same order
 * through Reader, which never moves past the end of its bytes. Both sides depend on ListByteCount,
 * so a list's stored count is the same when written and when read.
 */
#include "format/resume_file.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace format::resume {

// The extra byte covers a final entry that lacks its '|'. For example, "a|b|" gives 4 + 2 = 6, and
// "a|b" gives 3 + 1 + 1 = 5. A non-empty list therefore always has at least one byte after its
// text.
uint32_t ListByteCount(std::string_view list) {
    if (list.empty()) return 0;
    const auto entries = static_cast<size_t>(std::count(list.begin(), list.end(), LIST_ENTRY_END));
    return static_cast<uint32_t>(list.size() + entries + (list.back() == LIST_ENTRY_END ? 0 : 1));
}

namespace {

constexpr size_t COUNT_SIZE = 4;  // every count is a uint32

void PutCount(std::vector<uint8_t>& out, uint32_t count) {
    const size_t at = out.size();
    out.resize(at + COUNT_SIZE);
    Store32(out.data() + at, count);
}

void PutList(std::vector<uint8_t>& out, std::string_view list) {
    const uint32_t count = ListByteCount(list);
    PutCount(out, count);
    if (count == 0) return;
    const size_t at = out.size();
    // The bytes past the text stay zero. Because the count always exceeds the text length, the
    // text is NUL-terminated inside its block.
    out.resize(at + count, 0);
    std::memcpy(out.data() + at, list.data(), list.size());
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Count(uint32_t& count) {
        // at_ never passes the end of bytes_, so this subtraction cannot wrap.
        if (bytes_.size() - at_ < COUNT_SIZE) return false;
        count = Load32(bytes_.data() + at_);
        at_ += COUNT_SIZE;
        return true;
    }
    bool Block(uint32_t count, std::span<const uint8_t>& block) {
        if (bytes_.size() - at_ < count) return false;
        block = bytes_.subspan(at_, count);
        at_ += count;
        return true;
    }
    bool List(std::string& text) {
        uint32_t count = 0;
        std::span<const uint8_t> block;
        if (!Count(count) || !Block(count, block)) return false;
        const char* begin = reinterpret_cast<const char*>(block.data());
        // Reading stops at the first NUL or at the block's end. An empty block gives empty text
        // without calling strnlen on its data.
        text.assign(begin, block.empty() ? 0 : strnlen(begin, block.size()));
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

template <size_t N>
void Terminate(char (&field)[N]) {
    // Overwrites the last byte so that a damaged field still ends inside its own storage.
    field[N - 1] = '\0';
}

}  // namespace

std::vector<uint8_t> EncodeResumeFile(const ResumeData& data) {
    std::vector<uint8_t> out;
    PutList(out, data.pendingReplacements);
    PutList(out, data.selfRegisterPaths);
    PutCount(out, static_cast<uint32_t>(data.registryText.size()));
    out.insert(out.end(), data.registryText.begin(), data.registryText.end());
    const auto* settings = reinterpret_cast<const uint8_t*>(&data.settings);
    // The settings go out as the struct's raw bytes, which ties the format to SetupSettings'
    // layout.
    out.insert(out.end(), settings, settings + SETUP_SETTINGS_SIZE);
    // With no log, the file ends after the settings; the decoder takes a missing tail to mean no
    // log.
    if (!data.logFile.empty()) {
        PutCount(out, static_cast<uint32_t>(data.logFile.size()));
        out.insert(out.end(), data.logFile.begin(), data.logFile.end());
    }
    return out;
}

bool DecodeResumeFile(std::span<const uint8_t> bytes, ResumeData& data) {
    Reader reader(bytes);
    // On failure, the fields already read keep their new values.
    if (!reader.List(data.pendingReplacements) || !reader.List(data.selfRegisterPaths)) return false;
    uint32_t count = 0;
    std::span<const uint8_t> block;
    if (!reader.Count(count) || !reader.Block(count, block)) return false;
    data.registryText.assign(block.begin(), block.end());
    if (!reader.Block(SETUP_SETTINGS_SIZE, block)) return false;
    std::memcpy(&data.settings, block.data(), SETUP_SETTINGS_SIZE);
    Terminate(data.settings.DefaultInstallFolder);
    Terminate(data.settings.LaunchProgram);
    Terminate(data.settings.UninstallerPath);
    // The log's path follows when the run kept a log; a file without it (or with a damaged
    // one) resumes without a log.
    data.logFile.clear();
    // If the count or the block is bad, logFile stays empty and decoding still succeeds.
    if (reader.Count(count) && count < LOG_PATH_LIMIT && reader.Block(count, block)) {
        const char* begin = reinterpret_cast<const char*>(block.data());
        data.logFile.assign(begin, strnlen(begin, block.size()));
    }
    return true;
}

}  // namespace format::resume
