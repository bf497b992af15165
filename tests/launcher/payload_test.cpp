// The payload writer and the launcher's reader, natively: what WriteSetupFile writes reads back
// and extracts exactly (the installer and the package LZX-compressed when that pays), damage
// anywhere in the payload is found before anything would be extracted, and a compressed entry
// that does not decode to its file is found while it is extracted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder/payload_writer.h"
#include "format/little_endian.h"
#include "format/setup_payload.h"
#include "launcher/launcher_options.h"
#include "launcher/payload_extract.h"
#include "launcher/payload_reader.h"
#include "payload_reseal.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The optional header of the fake launcher: PE32+, 16 data directories.
constexpr size_t PE_OFFSET = 0x80;
// The optional header begins after the 4-byte "PE\0\0" signature and the 20-byte file header: 0x80
// + 24 = 0x98.
constexpr size_t OPTIONAL_OFFSET = PE_OFFSET + 24;
// In a PE32+ optional header the data directories start 112 bytes in, 8 bytes each, and the
// security directory is the fifth (index 4): 0x98 + 112 + 32 = 0x128, where its file offset and
// then its size are stored.
constexpr size_t SECURITY_ENTRY = OPTIONAL_OFFSET + 112 + 4 * 8;
// The signed-file test expects the output to begin with exactly these bytes, and the truncation
// test cuts the output to this size to leave only the launcher.
constexpr size_t FAKE_LAUNCHER_SIZE = 1024;

// Only the fields a PE reader needs are set; bytes 0x200 to the end stay 0xCC filler. The security
// directory is left zero, so a file built on this launcher reads as unsigned until a test writes
// that entry.
Bytes FakeLauncher() {
    Bytes b(FAKE_LAUNCHER_SIZE, 0xCC);
    std::memset(b.data(), 0, 0x200);
    b[0] = 'M';
    b[1] = 'Z';
    // e_lfanew at 0x3C points to the PE signature at PE_OFFSET.
    format::Store32(&b[0x3C], PE_OFFSET);
    std::memcpy(&b[PE_OFFSET], "PE\0\0", 4);
    // Machine 0x8664 is x64, and 0x20B below is the PE32+ magic, which the 112-byte directory
    // offset in SECURITY_ENTRY depends on.
    format::Store16(&b[PE_OFFSET + 4], 0x8664);
    format::Store16(&b[PE_OFFSET + 4 + 16], 240);  // SizeOfOptionalHeader
    format::Store16(&b[OPTIONAL_OFFSET], 0x20B);
    // NumberOfRvaAndSizes, 108 bytes into a PE32+ optional header: all 16 directories, which
    // matches the 240 = 112 + 16 * 8 above.
    format::Store32(&b[OPTIONAL_OFFSET + 108], 16);
    return b;
}

// Truncates, so writing a short file over a longer one leaves nothing of the old tail.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file as bytes; a file that can't be opened gives an empty vector, which the
// refusal test compares against the old output.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A linear congruential sequence keeps only bits 16..23 of each step, so the same seed always
// gives the same bytes, and they do not compress. The setup.pkg source relies on this to stay
// stored.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    for (auto& x : b) {
        seed = seed * 1103515245 + 12345;
        x = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// Something like a program: x86 CALLs (E8 and a relative target) among repeated instruction
// runs and a table of words, so that it compresses and the CALL translation pays.
Bytes CodeLike(size_t size, uint32_t seed) {
    // Each step adds 11 bytes, a 6-byte run and a 5-byte CALL, so the loop can pass `size` by at
    // most 10 bytes; the reserve covers that and the final resize trims it.
    Bytes b;
    b.reserve(size + 16);
    const uint8_t runs[][6] = {{0x48, 0x89, 0x5C, 0x24, 0x08, 0x90}, {0x48, 0x83, 0xEC, 0x28, 0x33, 0xC0},
                               {0x8B, 0x45, 0xF8, 0x89, 0x45, 0xFC}, {0x0F, 0xB6, 0x01, 0x84, 0xC0, 0x74}};
    while (b.size() < size) {
        seed = seed * 1103515245 + 12345;
        b.insert(b.end(), std::begin(runs[(seed >> 16) % 4]), std::end(runs[(seed >> 16) % 4]));
        // A multiple of 16 below 65536, so many calls share few targets, as calls to function
        // starts do.
        const uint32_t target = (seed >> 8) % 4096 * 16;  // a function start
        // The displacement is relative to the end of the 5-byte CALL. An E8 at position 6 calling
        // target 32 stores 32 - 11 = 21, written little-endian as 15 00 00 00.
        const uint32_t relative = target - static_cast<uint32_t>(b.size() + 5);
        b.insert(b.end(), {0xE8, static_cast<uint8_t>(relative), static_cast<uint8_t>(relative >> 8),
                           static_cast<uint8_t>(relative >> 16), static_cast<uint8_t>(relative >> 24)});
    }
    b.resize(size);
    return b;
}

// Holds a reference, so the vector must outlive the source. Each extraction and read-back builds
// one over a test's bytes.
class MemorySource : public launcher::ByteSource {
public:
    explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t size) override {
        // The bounds check avoids overflow by comparing against the remaining length. With 100
        // bytes, offset 96 and size 8, 4 < 8 refuses the read. An offset past the end is refused
        // before the subtraction.
        if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
        // A zero-length read at any offset up to the end succeeds without touching `out`.
        if (size == 0) return true;
        std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }

private:
    const Bytes& bytes_;
};

// Never cancels, so verification runs over the whole payload.
struct KeepGoing : launcher::VerifyProgress {
    bool Continue(uint64_t) override { return true; }
};

// Keeps what it is given.
struct MemoryTarget : launcher::ExtractTarget {
    // Appends each chunk in arrival order, so `bytes` ends up as the extracted file.
    bool Write(const uint8_t* data, size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool Continue(uint64_t) override { return true; }
    Bytes bytes;
};

// Hands back what was written even when the result is not Done, so a damaged entry's partial
// output is still seen.
launcher::ExtractResult Extract(const Bytes& file, const launcher::PayloadFile& entry, Bytes& out,
                                std::string& problem) {
    MemorySource source(file);
    MemoryTarget target;
    const launcher::ExtractResult result = launcher::ExtractEntry(source, entry, target, problem);
    out = std::move(target.bytes);
    return result;
}

// Open and verify, as the launcher does before it writes anything.
bool ReadsBack(const Bytes& file, launcher::Payload& payload, std::string& problem) {
    MemorySource source(file);
    if (!launcher::OpenPayload(source, payload, problem)) return false;
    KeepGoing progress;
    bool cancelled = false;
    return launcher::VerifyPayload(source, payload, progress, cancelled, problem);
}

class PayloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds the process id and the test name, so concurrent runs and different
        // tests don't share files. It is removed first, in case an earlier run left it behind.
        folder_ = fs::temp_directory_path() /
                  ("vt-payload-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteFile(folder_ / "launcher.exe", FakeLauncher());
        // install.exe: several LZX frames and a short last one. setup.pkg: bytes that do not
        // compress, so it stays stored. app1.cab: would compress, but cabinets stay stored.
        contents_ = {CodeLike(3 * format::payload::LZX_FRAME_SIZE + 1234, 1), Pattern(100, 2),
                     CodeLike(2 * launcher::PAYLOAD_CHUNK + 17, 3), Bytes()};
        // Order matters: entries go to the writer in this order, and the tests index payload.files
        // by the same positions.
        names_ = {"install.exe", "setup.pkg", "app1.cab", "empty.cab"};
        // Writes source0..source3 and points each entry at one. With launcher.exe and the output,
        // the folder then holds names_.size() + 2 files, which FileCount checks against.
        for (size_t i = 0; i < names_.size(); ++i) {
            WriteFile(folder_ / ("source" + std::to_string(i)), contents_[i]);
            entries_.push_back({names_[i], (folder_ / ("source" + std::to_string(i))).string()});
        }
        info_.applicationName = "Notes & More";
        info_.applicationId = "Vendor.Notes";
        info_.packageName = "setup.pkg";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // EXPECT rather than ASSERT: a refused write still returns whatever lies at the path, possibly
    // an empty vector, and the comparison that follows reports the mismatch.
    Bytes Build(std::string name = "setup.exe") {
        std::string error;
        EXPECT_TRUE(builder::WriteSetupFile((folder_ / "launcher.exe").string(), info_, entries_,
                                            (folder_ / name).string(), error))
            << error;
        return ReadFile(folder_ / name);
    }

    // Counts only the direct entries of the folder, so any temporary file the writer leaves beside
    // its output raises the count.
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::vector<Bytes> contents_;
    std::vector<std::string> names_;
    std::vector<builder::PayloadEntry> entries_;
    builder::LauncherInfo info_;
};

TEST_F(PayloadTest, ReadsBackWhatWasWritten) {
    const Bytes file = Build();
    // The launcher is copied verbatim ahead of the payload.
    ASSERT_EQ(Bytes(file.begin(), file.begin() + FAKE_LAUNCHER_SIZE), FakeLauncher());
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(ReadsBack(file, payload, problem)) << problem;
    EXPECT_EQ(payload.applicationName, info_.applicationName);
    EXPECT_EQ(payload.applicationId, info_.applicationId);
    EXPECT_EQ(payload.packageName, "setup.pkg");
    EXPECT_EQ(payload.installerName, "install.exe");
    // The fake launcher's security directory is zero.
    EXPECT_FALSE(payload.signedFile);
    ASSERT_EQ(payload.files.size(), names_.size());
    using format::payload::Method;
    // Only install.exe is expected compressed: setup.pkg is pattern bytes, and both cabinets stay
    // stored whatever their contents.
    const Method methods[] = {Method::Lzx, Method::Stored, Method::Stored, Method::Stored};
    uint64_t total = 0, extracted = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
        const launcher::PayloadFile& f = payload.files[i];
        EXPECT_EQ(f.name, names_[i]);
        EXPECT_EQ(f.method, methods[i]) << f.name;
        EXPECT_EQ(f.extractedSize, contents_[i].size()) << f.name;
        // A stored entry lies verbatim at its offset, so its stored bytes must equal the source.
        if (f.method == Method::Stored) {
            EXPECT_EQ(f.windowBits, 0) << f.name;
            EXPECT_EQ(Bytes(file.begin() + f.offset, file.begin() + f.offset + f.size), contents_[i]) << f.name;
        }
        Bytes out;
        EXPECT_EQ(Extract(file, f, out, problem), launcher::ExtractResult::Done) << f.name << ": " << problem;
        EXPECT_EQ(out, contents_[i]) << f.name;
        total += f.size;
        extracted += f.extractedSize;
    }
    // The smallest window that holds install.exe (118 KB: 2^17), and far fewer bytes.
    EXPECT_EQ(payload.files[0].windowBits, 17);
    // Halving the stored size shows that the CALL-heavy content actually compressed.
    EXPECT_LT(payload.files[0].size, contents_[0].size() / 2);
    EXPECT_EQ(payload.TotalSize(), total);
    EXPECT_EQ(payload.ExtractedSize(), extracted);
    // Four sources, launcher.exe and setup.exe; one more file would be a leftover temporary.
    EXPECT_EQ(FileCount(), names_.size() + 2) << "a temporary file was left beside the output";
}

TEST_F(PayloadTest, SameInputsGiveTheSameBytes) {
    const Bytes first = Build("one.exe");
    const Bytes second = Build("two.exe");
    EXPECT_EQ(first, second);
    // Writing over an existing output replaces it whole.
    WriteFile(folder_ / "one.exe", Pattern(5 << 20, 9));
    EXPECT_EQ(Build("one.exe"), first);
}

TEST_F(PayloadTest, RefusedInputsLeaveNothingAndKeepTheOldOutput) {
    const Bytes old = Pattern(777, 5);
    struct Case {
        const char* what;
        std::function<void(std::vector<builder::PayloadEntry>&, builder::LauncherInfo&, std::string&)> change;
        const char* errorPart;
    };
    // Each case changes one input, and the error must contain the given part. "name twice" differs
    // from setup.pkg only in case, so a case-insensitive clash is refused. "no installer" names an
    // installer that no entry carries. A 201-character name is refused.
    const std::vector<Case> cases = {
        {"missing source", [](auto& e, auto&, auto&) { e[1].sourcePath += ".missing"; }, ".missing"},
        {"missing launcher", [](auto&, auto&, std::string& l) { l += ".missing"; }, "launcher.exe.missing"},
        {"name with a folder", [](auto& e, auto&, auto&) { e[2].name = "sub\\app1.cab"; }, "sub\\app1.cab"},
        {"name climbing out", [](auto& e, auto&, auto&) { e[2].name = ".."; }, ".."},
        {"empty name", [](auto& e, auto&, auto&) { e[2].name = ""; }, "payload file name"},
        {"name twice", [](auto& e, auto&, auto&) { e[2].name = "SETUP.PKG"; }, "twice"},
        {"no installer", [](auto&, auto& i, auto&) { i.installerName = "other.exe"; }, "other.exe"},
        {"no package", [](auto&, auto& i, auto&) { i.packageName = "none.pkg"; }, "none.pkg"},
        {"name too long", [](auto& e, auto&, auto&) { e[2].name = std::string(201, 'n'); }, "longer"},
    };
    // Each case starts from fresh copies of the good inputs and rewrites the old output, so one
    // case's change can't leak into the next.
    for (const Case& c : cases) {
        WriteFile(folder_ / "setup.exe", old);
        auto entries = entries_;
        auto info = info_;
        std::string launcherPath = (folder_ / "launcher.exe").string();
        c.change(entries, info, launcherPath);
        std::string error;
        EXPECT_FALSE(builder::WriteSetupFile(launcherPath, info, entries, (folder_ / "setup.exe").string(), error))
            << c.what;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(ReadFile(folder_ / "setup.exe"), old) << c.what;
        EXPECT_EQ(FileCount(), names_.size() + 2) << c.what << ": something was left behind";
    }
    // An output whose folder does not exist is refused, and the error names that folder.
    std::string error;
    EXPECT_FALSE(builder::WriteSetupFile((folder_ / "launcher.exe").string(), info_, entries_,
                                         (folder_ / "no such folder" / "setup.exe").string(), error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
}

// One changed byte anywhere in the payload is found: in every entry, all over the directory,
// and in every byte of the trailer.
TEST_F(PayloadTest, AnyFlippedByteIsFound) {
    const Bytes good = Build();
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(ReadsBack(good, payload, problem));
    // Entries lie back to back, and the directory follows the last one directly.
    const uint64_t directoryStart = payload.files.back().offset + payload.files.back().size;
    const size_t trailerStart = good.size() - format::payload::trailer::SIZE;
    std::vector<size_t> positions;
    // Three positions per entry: first, middle and last byte. For the 100-byte setup.pkg at offset
    // o these are o, o + 50 and o + 99. empty.cab has no bytes and is skipped.
    for (const launcher::PayloadFile& f : payload.files)
        if (f.size) positions.insert(positions.end(), {f.offset, f.offset + f.size / 2, f.offset + f.size - 1});
    // Every byte of the directory and of the trailer is tried, not a sample.
    for (size_t at = directoryStart; at < trailerStart; ++at) positions.push_back(at);
    for (size_t at = trailerStart; at < good.size(); ++at) positions.push_back(at);
    for (size_t at : positions) {
        // Flipping the lowest and the highest bit catches checks that ignore either end of a byte.
        for (uint8_t mask : {0x01, 0x80}) {
            Bytes bad = good;
            bad[at] ^= mask;
            launcher::Payload read;
            std::string why;
            EXPECT_FALSE(ReadsBack(bad, read, why)) << "byte " << at << " of " << good.size();
            EXPECT_FALSE(why.empty());
        }
    }
}

// The package travels compressed too when that pays (its texts and the uninstaller's program).
TEST_F(PayloadTest, CompressiblePackageTravelsCompressed) {
    // Rewrites the source as well, because the entry reads from source1, not from contents_.
    contents_[1] = CodeLike(70000, 4);
    WriteFile(folder_ / "source1", contents_[1]);
    const Bytes file = Build();
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(ReadsBack(file, payload, problem)) << problem;
    EXPECT_EQ(payload.files[1].method, format::payload::Method::Lzx);
    Bytes out;
    EXPECT_EQ(Extract(file, payload.files[1], out, problem), launcher::ExtractResult::Done) << problem;
    EXPECT_EQ(out, contents_[1]);
}

// A compressed entry whose stored checksum is right but whose bytes or description are not, as
// a faulty writer would make it: refused with the directory when that can't be right, else found
// while it is extracted; never taken for the file.
TEST_F(PayloadTest, CompressedEntryThatDoesNotDecodeToItsFileIsDamaged) {
    namespace layout = format::payload;
    const Bytes good = Build();
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(ReadsBack(good, payload, problem)) << problem;
    const launcher::PayloadFile install = payload.files[0];
    ASSERT_EQ(install.method, layout::Method::Lzx);
    // Where install.exe's directory record starts, so the cases can edit its fields in place.
    const size_t record = payload_test::EntryRecords(good)[0].at;
    const size_t firstFrame = static_cast<size_t>(install.offset);
    // A frame starts with a header whose first 16-bit field is the frame's stored byte count, so
    // the second frame starts that many bytes past the first frame's header.
    const size_t secondFrame = firstFrame + layout::LZX_FRAME_HEADER + format::Load16(&good[firstFrame]);
    const uint64_t size = install.extractedSize;
    // The last frame must be short (3 frames and 1234 bytes), so that one byte more or less still
    // leaves a plausible frame count.
    ASSERT_NE(size % layout::LZX_FRAME_SIZE, 0u);

    enum Stage { AT_OPEN, WHILE_EXTRACTING };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        Stage stage;
    };
    // Each helper returns a changer to apply to a fresh copy of the good file; the values are
    // captured by copy.
    auto extractedSize = [&](uint64_t value) {
        return [=](Bytes& b) { format::Store64(&b[record + layout::entry::EXTRACTED_SIZE], value); };
    };
    auto field = [&](size_t at, uint8_t value) { return [=](Bytes& b) { b[record + at] = value; }; };
    auto frameSize = [&](uint16_t value) { return [=](Bytes& b) { format::Store16(&b[firstFrame], value); }; };
    // Each frame takes at least its header and one byte, so install.size / (header + 1) frames is
    // the most the stored bytes can hold. Say 30000 stored bytes and a 2-byte header: 10000
    // frames, and 10001 frames' worth of output can't fit.
    const uint64_t tooManyFrames = (install.size / (layout::LZX_FRAME_HEADER + 1) + 1) * layout::LZX_FRAME_SIZE;
    const std::vector<Case> cases = {
        {"one byte more to extract", extractedSize(size + 1), WHILE_EXTRACTING},
        {"one byte less to extract", extractedSize(size - 1), WHILE_EXTRACTING},
        {"a frame more to extract", extractedSize(size + layout::LZX_FRAME_SIZE), WHILE_EXTRACTING},
        {"a frame less to extract", extractedSize(size - layout::LZX_FRAME_SIZE), WHILE_EXTRACTING},
        {"nothing to extract", extractedSize(0), AT_OPEN},
        {"more frames than the bytes can hold", extractedSize(tooManyFrames), AT_OPEN},
        {"more than a setup may hold", extractedSize(uint64_t{1} << 40), AT_OPEN},
        {"garbled bytes in a frame",
         [&](Bytes& b) {
             // Bytes well inside the second frame are changed while its length field stays intact,
             // so the frame structure still parses and only decoding can find it.
             for (size_t i = 0; i < 64; ++i) b[secondFrame + layout::LZX_FRAME_HEADER + 8 + i] ^= 0x5A;
         },
         WHILE_EXTRACTING},
        {"a frame one byte longer than it is", frameSize(format::Load16(&good[firstFrame]) + 1), WHILE_EXTRACTING},
        {"a frame of no bytes", frameSize(0), WHILE_EXTRACTING},
        {"a frame longer than a frame can be", frameSize(layout::LZX_MAX_FRAME_BYTES + 1), WHILE_EXTRACTING},
        {"a window smaller than the stream's", field(layout::entry::WINDOW_BITS, 15), WHILE_EXTRACTING},
        {"a window below LZX's", field(layout::entry::WINDOW_BITS, 14), AT_OPEN},
        {"a window above LZX's", field(layout::entry::WINDOW_BITS, 22), AT_OPEN},
        {"an unknown method", field(layout::entry::METHOD, 2), AT_OPEN},
        {"stored, yet described as compressed", field(layout::entry::METHOD, 0), AT_OPEN},
    };
    // Reseal recomputes every entry hash and the directory hash, so checksums pass, and only the
    // reader's structural checks or the decoder can catch the change. AT_OPEN cases must fail
    // read-back. The others must read back, then extract as Damaged, with install.exe named in
    // either message.
    for (const Case& c : cases) {
        Bytes bad = good;
        c.change(bad);
        payload_test::Reseal(bad);
        launcher::Payload read;
        std::string why;
        if (c.stage == AT_OPEN) {
            EXPECT_FALSE(ReadsBack(bad, read, why)) << c.what;
            EXPECT_NE(why.find("install.exe"), std::string::npos) << c.what << ": " << why;
            continue;
        }
        ASSERT_TRUE(ReadsBack(bad, read, why)) << c.what << ": " << why;
        Bytes out;
        EXPECT_EQ(Extract(bad, read.files[0], out, why), launcher::ExtractResult::Damaged) << c.what;
        EXPECT_NE(why.find("install.exe"), std::string::npos) << c.what << ": " << why;
    }
}

// Every cut ends the file before its trailer is complete, or removes the payload altogether: down
// to the headers of the fake launcher (0x200) and to nothing.
TEST_F(PayloadTest, TruncatedOrMissingPayloadIsFound) {
    const Bytes good = Build();
    const struct {
        const char* what;
        size_t size;
    } cuts[] = {{"one byte short", good.size() - 1},
                {"trailer cut in half", good.size() - format::payload::trailer::SIZE / 2},
                {"no trailer", good.size() - format::payload::trailer::SIZE},
                {"half the file", good.size() / 2},
                {"only the launcher", FAKE_LAUNCHER_SIZE},
                {"only the headers", 0x200},
                {"empty", 0}};
    for (const auto& cut : cuts) {
        const Bytes bad(good.begin(), good.begin() + cut.size);
        launcher::Payload payload;
        std::string problem;
        EXPECT_FALSE(ReadsBack(bad, payload, problem)) << cut.what;
        EXPECT_FALSE(problem.empty()) << cut.what;
    }
    // Bytes added after the payload of an unsigned file: the trailer is no longer at the end.
    Bytes longer = good;
    // One extra byte moves the end, so the trailer is looked for in the wrong place.
    longer.push_back(0);
    launcher::Payload payload;
    std::string problem;
    EXPECT_FALSE(ReadsBack(longer, payload, problem));
}

// A signature appends its certificate table, 8-byte aligned, and the security directory points
// at it: the payload still reads, whatever padding came before the table; a table that does not
// end the file is refused.
TEST_F(PayloadTest, SignedFileReadsUpToItsCertificateTable) {
    // One padding length per build; the last check needs all eight distinct values.
    std::vector<size_t> paddings;
    for (size_t grow = 0; grow < format::payload::CERTIFICATE_ALIGNMENT; ++grow) {
        // Each extra character grows the output by one byte, so eight builds cover every remainder
        // modulo the alignment.
        info_.applicationName = "App" + std::string(grow, '+');  // file sizes of every remainder
        Bytes file = Build();
        // Zeros up to the next multiple of 8: a size of 1021 has remainder 5 and needs 3, while a
        // size of 1024 needs (8 - 0) % 8 = 0.
        paddings.push_back((format::payload::CERTIFICATE_ALIGNMENT - file.size() % 8) % 8);
        file.resize(file.size() + paddings.back(), 0);
        const uint32_t table = static_cast<uint32_t>(file.size());
        const Bytes certificate = Pattern(1504, 7);
        file.insert(file.end(), certificate.begin(), certificate.end());
        // For the security directory, the first field is a file offset rather than an RVA,
        // followed by the table's size.
        format::Store32(&file[SECURITY_ENTRY], table);
        format::Store32(&file[SECURITY_ENTRY + 4], static_cast<uint32_t>(certificate.size()));
        launcher::Payload payload;
        std::string problem;
        EXPECT_TRUE(ReadsBack(file, payload, problem)) << paddings.back() << ": " << problem;
        EXPECT_TRUE(payload.signedFile);
        EXPECT_EQ(payload.applicationName, info_.applicationName);

        Bytes wrong = file;
        // Eight bytes short, the table no longer reaches the end of the file, and the error must
        // mention the signature.
        format::Store32(&wrong[SECURITY_ENTRY + 4], static_cast<uint32_t>(certificate.size() - 8));
        EXPECT_FALSE(ReadsBack(wrong, payload, problem));
        EXPECT_NE(problem.find("signature"), std::string::npos) << problem;
        // Only possible when there was padding; the byte just before the table is its last.
        if (paddings.back() != 0) {
            Bytes notZero = file;
            notZero[table - 1] = 1;  // padding must be zeros
            EXPECT_FALSE(ReadsBack(notZero, payload, problem));
        }
    }
    std::sort(paddings.begin(), paddings.end());
    // Counts distinct paddings: all eight values from 0 to 7 must have occurred.
    EXPECT_EQ(std::unique(paddings.begin(), paddings.end()) - paddings.begin(), 8) << "not every padding was tried";
}

TEST(LauncherOptions, Switches) {
    struct Case {
        const char* line;
        launcher::SilentLevel silent;
        const char* folder;  // null: none given
        launcher::LogRequest log;
        const char* logFile;
        bool noRestart, help;
    };
    using launcher::LogRequest;
    using launcher::SilentLevel;
    // Switches are case-insensitive, and a later silence switch overrides an earlier one. /D=
    // takes the rest of the line, trailing spaces trimmed, so "/d=C:\a /S" gives the folder "C:\a
    // /S" and no silence. /DIR= and /LOG= take one argument, quoted or not.
    const Case cases[] = {
        {"", SilentLevel::Wizard, nullptr, LogRequest::None, "", false, false},
        {"/S", SilentLevel::Nothing, nullptr, LogRequest::None, "", false, false},
        {"/SILENT", SilentLevel::ProgressOnly, nullptr, LogRequest::None, "", false, false},
        {"/silent /norestart", SilentLevel::ProgressOnly, nullptr, LogRequest::None, "", true, false},
        {"/VerySilent /s", SilentLevel::Nothing, nullptr, LogRequest::None, "", false, false},
        {"/DIR=\"C:\\My Apps\\Notes\" /LOG", SilentLevel::Wizard, "C:\\My Apps\\Notes", LogRequest::Automatic, "", false,
         false},
        {"/dir=C:\\x /log=\"C:\\logs\\setup log.txt\"", SilentLevel::Wizard, "C:\\x", LogRequest::ToFile,
         "C:\\logs\\setup log.txt", false, false},
        {"/VERYSILENT /D=C:\\Program Files\\My App  ", SilentLevel::Nothing, "C:\\Program Files\\My App",
         LogRequest::None, "", false, false},
        {"/S \"/D=C:\\Program Files\\My App\"", SilentLevel::Nothing, "C:\\Program Files\\My App",
         LogRequest::None, "", false, false},
        {"/d=C:\\a /S", SilentLevel::Wizard, "C:\\a /S", LogRequest::None, "", false, false},
        // A folder in quotes, as people write it for /DIR=, is the same folder for /D=.
        {"/S /D=\"C:\\Program Files\\My App\"", SilentLevel::Nothing, "C:\\Program Files\\My App",
         LogRequest::None, "", false, false},
        {"\"/D=\"C:\\Program Files\\X\"\"", SilentLevel::Wizard, "C:\\Program Files\\X", LogRequest::None, "", false,
         false},
        {"/DIR=C:\\Apps\\X /LOG=relative.log", SilentLevel::Wizard, "C:\\Apps\\X", LogRequest::ToFile, "relative.log",
         false, false},
        {"/?", SilentLevel::Wizard, nullptr, LogRequest::None, "", false, true},
        {"  /Help  ", SilentLevel::Wizard, nullptr, LogRequest::None, "", false, true},
    };
    // `folder` is compared only when one was given, since its value is otherwise unspecified.
    for (const Case& c : cases) {
        launcher::LauncherOptions o;
        std::string error;
        ASSERT_TRUE(launcher::ParseLauncherOptions(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.silent, c.silent) << c.line;
        EXPECT_EQ(o.folderGiven, c.folder != nullptr) << c.line;
        if (c.folder) {
            EXPECT_EQ(o.folder, c.folder) << c.line;
        }
        EXPECT_EQ(o.log, c.log) << c.line;
        EXPECT_EQ(o.logFile, c.logFile) << c.line;
        EXPECT_EQ(o.noRestart, c.noRestart) << c.line;
        EXPECT_EQ(o.help, c.help) << c.line;
    }
}

// The switches deployment scripts pass to the other common installer family are taken.
TEST(LauncherOptions, DeploymentSwitches) {
    const struct {
        const char* line;
        bool suppress, noCancel, noIcons;
        launcher::SilentLevel silent;
    } cases[] = {
        {"/SILENT /SUPPRESSMSGBOXES", true, false, false, launcher::SilentLevel::ProgressOnly},
        {"/verysilent /suppressmsgboxes /nocancel /noicons /norestart", true, true, true, launcher::SilentLevel::Nothing},
        {"/NOCANCEL /D=C:\\x /NOICONS", false, true, false, launcher::SilentLevel::Wizard},  // /D= takes the rest
        {"/NoIcons", false, false, true, launcher::SilentLevel::Wizard},
    };
    for (const auto& c : cases) {
        launcher::LauncherOptions o;
        std::string error;
        ASSERT_TRUE(launcher::ParseLauncherOptions(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.suppressMessageBoxes, c.suppress) << c.line;
        EXPECT_EQ(o.noCancel, c.noCancel) << c.line;
        EXPECT_EQ(o.noIcons, c.noIcons) << c.line;
        EXPECT_EQ(o.silent, c.silent) << c.line;
    }
    // These switches take no value and must match whole, and a task switch without "=" is refused.
    for (const char* wrong : {"/SUPPRESSMSGBOXES=1", "/NOCANCELS", "/NOICONS=no", "/TASKS", "/MERGETASKS"}) {
        launcher::LauncherOptions o;
        std::string error;
        EXPECT_FALSE(launcher::ParseLauncherOptions(wrong, o, error)) << wrong;
    }
}

// The task lists go to the setup program as given (it knows the names); an empty /TASKS=
// is a choice (none), an absent one is not.
TEST(LauncherOptions, TaskLists) {
    // std::optional keeps "not given" (nullopt) apart from an empty list given on purpose.
    const struct {
        const char* line;
        std::optional<std::string> tasks, mergeTasks;
    } cases[] = {
        {"/VERYSILENT", std::nullopt, std::nullopt},
        {"/TASKS=\"desktop,extra\" /SILENT", "desktop,extra", std::nullopt},
        {"/tasks=", "", std::nullopt},
        {"/MERGETASKS=\"!desktop, startup\"", std::nullopt, "!desktop, startup"},
        {"/TASKS=a /MergeTasks=!b", "a", "!b"},
    };
    for (const auto& c : cases) {
        launcher::LauncherOptions o;
        std::string error;
        ASSERT_TRUE(launcher::ParseLauncherOptions(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.tasks, c.tasks) << c.line;
        EXPECT_EQ(o.mergeTasks, c.mergeTasks) << c.line;
    }
}

// The /? box: no tab columns to wrap, no line the box would break, every switch named.
TEST(LauncherOptions, HelpTextFitsItsBox) {
    const std::string text = launcher::HelpText();
    EXPECT_EQ(text.find('\t'), std::string::npos);
    std::size_t start = 0;
    // `start <= size` also checks a last line without a newline and an empty line after a final
    // newline. npos exceeds any size, so min gives the text's end. For "ab\ncd" the lines are 0..2
    // and 3..5, then start 6 stops the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        EXPECT_LE(end - start, launcher::HELP_LINE_MAX) << text.substr(start, end - start);
        start = end + 1;
    }
    // Beyond the switches, the help must name the exit codes 3010, 1641 and 1618.
    for (const char* name : {"/SILENT", "/S or /VERYSILENT", "/SUPPRESSMSGBOXES", "/NOCANCEL", "/NOICONS", "/DIR=",
                             "/D=", "/LOG", "/NORESTART", "/TASKS=", "/MERGETASKS=", "/?", "3010", "1641", "1618"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST(LauncherOptions, ErrorsNameTheSwitch) {
    const struct {
        const char* line;
        const char* named;
        bool verySilent;
    } cases[] = {
        {"/X", "Unknown switch: /X", false},
        {"/SILENT /Quiet", "/Quiet", false},
        {"/S /Quiet", "/Quiet", true},  // /S is silence too: the error stays unseen
        {"/DIR=", "/DIR=", false},
        {"/LOG=", "/LOG=", false},
        {"/D=", "/D=", false},
        {"/SILENT=1", "/SILENT=1", false},
        {"setup.pkg", "Unknown argument: setup.pkg", false},
        {"/bogus /VERYSILENT", "/bogus", true},
    };
    for (const auto& c : cases) {
        launcher::LauncherOptions o;
        std::string error;
        EXPECT_FALSE(launcher::ParseLauncherOptions(c.line, o, error)) << c.line;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.line << ": " << error;
        EXPECT_EQ(o.silent == launcher::SilentLevel::Nothing, c.verySilent) << c.line;
    }
}

TEST(LauncherOptions, ProgramNameAndNames) {
    // ArgumentsOf drops the program name, quoted or not, and the spaces around the rest.
    EXPECT_EQ(launcher::ArgumentsOf("\"C:\\dl\\my setup.exe\" /S /D=C:\\x"), "/S /D=C:\\x");
    EXPECT_EQ(launcher::ArgumentsOf("setup.exe"), "");
    EXPECT_EQ(launcher::ArgumentsOf("  setup.exe   /VERYSILENT"), "/VERYSILENT");
    // Each of : " / becomes an underscore, and the time is written as YYYY-MM-DD HHMMSS.
    EXPECT_EQ(launcher::AutomaticLogName("Notes: \"Pro\" 1/2", 2026, 1, 2, 3, 4, 5),
              "Notes_ _Pro_ 1_2 Setup Log 2026-01-02 030405.txt");
    // An empty application name becomes "Setup".
    EXPECT_EQ(launcher::AutomaticLogName("", 2026, 12, 31, 23, 59, 58), "Setup Setup Log 2026-12-31 235958.txt");
    // Number 1 keeps the name. A higher number goes before the extension, and the dot in the
    // folder "v1.2" is not taken for one.
    EXPECT_EQ(launcher::NumberedName("C:\\T\\A Setup Log.txt", 1), "C:\\T\\A Setup Log.txt");
    EXPECT_EQ(launcher::NumberedName("C:\\T\\A Setup Log.txt", 2), "C:\\T\\A Setup Log (2).txt");
    EXPECT_EQ(launcher::NumberedName("C:\\v1.2\\log", 3), "C:\\v1.2\\log (3)");
    // Result when install wrote one of the outcome codes (the exit codes callers know); else
    // the old ExitCode.
    const auto exitCode = [](int result, int exitCode) {
        return static_cast<int>(launcher::ExitCodeFromInstall(result, exitCode));
    };
    // Each listed outcome code passes through whatever the old exit code was.
    for (const int code : {0, 1, 2, 3, 5, 1641, 3010, 1618}) EXPECT_EQ(exitCode(code, 1), code);
    // Any other result (-1 here, 4 below) falls back to the old exit code, with 1 mapped to 0 and
    // 0 mapped to 3.
    EXPECT_EQ(exitCode(-1, 1), 0);
    EXPECT_EQ(exitCode(-1, 0), 3);
    EXPECT_EQ(exitCode(4, 1), 0);
    EXPECT_EQ(exitCode(42, 0), 3);
}

}  // namespace
