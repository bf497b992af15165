// Quantum cabinets end to end: written by our writer, read by our reader (with the window in
// memory, in a window file, or with no window at all), and read by two other extractors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "builder/cab_writer.h"
#include "cabinet/cabinet.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<builder::CabInputFile> EdgeFiles() {
    std::vector<builder::CabInputFile> files;
    auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
        builder::CabInputFile f;
        f.name = name;
        f.bytes = std::move(bytes);
        files.push_back(std::move(f));
    };
    add("empty.txt", {});
    add("one.bin", {0x7F});
    add("run.bin", std::vector<uint8_t>(0x8000, 'r'));
    std::vector<uint8_t> pattern;
    while (pattern.size() < 0x8000 * 2 + 100) {
        const char* text = "frames end inside matches ";
        pattern.insert(pattern.end(), text, text + 26);
    }
    add("pattern.txt", pattern);
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(70000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    add("noise.bin", noise);
    add("again.txt", pattern);  // far matches back over the noise
    return files;
}

// Two files at the start of a folder where the only repeat is a 12-byte match that begins 9
// bytes before the end of the window's first pass (window 2^bits, when smaller than a frame)
// and that the first file's end cuts after 2 bytes. cabextract failed such a folder ("decompression
// error") while the match ran across the window's end.
std::vector<builder::CabInputFile> WindowEndFiles(int bits) {
    const uint32_t window = 1u << bits;
    const uint32_t matchAt = window - 9, distance = 500, length = 12;
    std::mt19937 rng(11);
    std::vector<uint8_t> bytes(window + 100);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    std::copy_n(bytes.begin() + (matchAt - distance), length, bytes.begin() + matchAt);
    const auto cut = bytes.begin() + matchAt + 2;
    std::vector<builder::CabInputFile> files(2);
    files[0].name = "window-end-a.bin";
    files[0].bytes.assign(bytes.begin(), cut);
    files[1].name = "window-end-b.bin";
    files[1].bytes.assign(cut, bytes.end());
    return files;
}

std::vector<uint8_t> WriteCabinet(const std::vector<builder::CabInputFile>& files, int bits) {
    builder::CabWriterOptions options;
    options.compression = {builder::CompressionKind::Quantum, bits, 0};
    std::vector<builder::WrittenCabinet> cabinets;
    std::string error;
    EXPECT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
    return cabinets.empty() ? std::vector<uint8_t>{} : cabinets[0].bytes;
}

// The reader over real files, with an alloc that can refuse the window and an open that
// can serve the window file "*".
struct ReaderHarness {
    static inline uint32_t refuseSize = 0;
    static inline bool serveWindowFile = false;
    static inline int windowFiles = 0;
    static inline std::map<std::string, std::vector<uint8_t>> outputs;
    static inline std::string current;
    static constexpr int OUTPUT = 100000;

    static void* Alloc(uint32_t size) { return size == refuseSize ? nullptr : std::malloc(size); }
    static int Open(const char* name, int flags, int) {
        if (std::strcmp(name, "*") == 0) {
            if (!serveWindowFile) return -1;
            char path[] = "/tmp/quantum-window-XXXXXX";
            const int fd = mkstemp(path);
            if (fd >= 0) unlink(path);  // goes away when closed
            ++windowFiles;
            return fd;
        }
        return ::open(name, O_RDONLY);
    }
    static int Read(int h, void* b, uint32_t n) { return static_cast<int>(::read(h, b, n)); }
    static int Write(int h, const void* b, uint32_t n) {
        if (h != OUTPUT) return static_cast<int>(::write(h, b, n));
        auto& out = outputs[current];
        out.insert(out.end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
        return static_cast<int>(n);
    }
    static int Close(int h) { return h == OUTPUT ? 0 : ::close(h); }
    static int32_t Seek(int h, int32_t offset, int origin) {
        return static_cast<int32_t>(::lseek(h, offset, origin == 0 ? SEEK_SET : SEEK_CUR));
    }
    static int Notify(int kind, CabNotification* note) {
        if (kind == CAB_NOTE_COPY_FILE) {
            current = note->text1;
            outputs[current].clear();
            return OUTPUT;
        }
        return kind == CAB_NOTE_CLOSE_FILE ? 1 : 0;
    }
    // Extracts every file; the error code (0 on success).
    static int Extract(const std::string& folder, const std::string& name) {
        outputs.clear();
        static const CabCallbacks callbacks{Alloc, std::free, Open, Read, Write, Close, Seek};
        CabError error{};
        CabReader* reader = CabCreate(&callbacks, 0, &error);
        if (reader == nullptr) return error.code;
        const std::string path = folder + "/";
        const int ok = CabCopy(reader, name.c_str(), path.c_str(), 0, Notify, nullptr, nullptr);
        CabDestroy(reader);
        return ok ? 0 : error.code;
    }
};

class QuantumCabinet : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quantum-cabinet-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        ReaderHarness::refuseSize = 0;
        ReaderHarness::serveWindowFile = false;
        ReaderHarness::windowFiles = 0;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Save(const std::vector<uint8_t>& bytes, const std::string& name) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return name;
    }
    void ExpectExtracted(const std::vector<builder::CabInputFile>& files) {
        ASSERT_EQ(ReaderHarness::outputs.size(), files.size());
        for (const auto& f : files) EXPECT_TRUE(ReaderHarness::outputs[f.name] == f.bytes) << f.name;
    }
    fs::path dir_;
};

TEST_F(QuantumCabinet, OurReaderExtractsWhatOurWriterWrote) {
    const auto files = EdgeFiles();
    for (int bits : {10, 12, 15, 18, 21}) {
        const auto name = Save(WriteCabinet(files, bits), "q" + std::to_string(bits) + ".cab");
        ASSERT_EQ(ReaderHarness::Extract(dir_.string(), name), 0) << bits;
        ExpectExtracted(files);
    }
}

TEST_F(QuantumCabinet, TheWindowFileThroughTheReader) {
    const auto files = EdgeFiles();
    const auto name = Save(WriteCabinet(files, 17), "q17.cab");
    ReaderHarness::refuseSize = 1u << 17;
    // A caller that serves "*" extracts the same bytes ...
    ReaderHarness::serveWindowFile = true;
    ASSERT_EQ(ReaderHarness::Extract(dir_.string(), name), 0);
    EXPECT_EQ(ReaderHarness::windowFiles, 1);
    ExpectExtracted(files);
    // ... one that passes "*" to its ordinary open can't decode the folder at all.
    ReaderHarness::serveWindowFile = false;
    EXPECT_EQ(ReaderHarness::Extract(dir_.string(), name), CAB_ERR_MEMORY);
}

// Other extractors, run as black boxes on cabinets we wrote; skipped where not installed.
TEST_F(QuantumCabinet, OtherExtractorsReadWhatOurWriterWrote) {
    const bool have7z = test_support::HaveTool("7z"), haveCabextract = test_support::HaveTool("cabextract");
    if (!have7z && !haveCabextract) GTEST_SKIP() << "neither 7z nor cabextract is installed";
    for (int bits = 10; bits <= 21; ++bits) {
        auto files = WindowEndFiles(bits);
        for (auto& f : EdgeFiles()) files.push_back(std::move(f));
        const std::string name = "q" + std::to_string(bits) + ".cab";
        Save(WriteCabinet(files, bits), name);
        const std::string cab = (dir_ / name).string();
        std::vector<std::pair<std::string, std::string>> runs;  // output folder, command
        if (have7z) runs.push_back({"x7", "7z x -y -o'" + (dir_ / "x7").string() + "' '" + cab + "' >/dev/null 2>&1"});
        if (haveCabextract)
            runs.push_back({"xc", "cabextract -q -d '" + (dir_ / "xc").string() + "' '" + cab + "' >/dev/null 2>&1"});
        for (const auto& [out, command] : runs) {
            fs::remove_all(dir_ / out);
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            for (const auto& f : files) {
                std::ifstream in(dir_ / out / f.name, std::ios::binary);
                const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_TRUE(got == f.bytes) << out << " " << f.name << " bits " << bits;
            }
        }
    }
}

}  // namespace
