// The whole build of a setup.exe, natively, with stand-ins for the Windows programs: what the
// payload holds, byte-identical rebuilds, sets, signing order, and that a failed build writes
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <algorithm>
#include <string>
#include <thread>

#include "builder/brand.h"
#include "builder/pe_resources.h"
#include "builder/setup_build.h"
#include "format/little_endian.h"
#include "install/core/setup_package.h"
#include "launcher/payload_extract.h"
#include "launcher/payload_reader.h"
#include "format/uninstaller_block.h"
#include "format/installed_list.h"
#include "format/little_endian.h"
#include "format/package_records.h"
#include "tests/support/tiny_program.h"

namespace fs = std::filesystem;
using namespace builder;
namespace pe = builder::pe;

namespace {

// Reads the file's raw bytes into one string with no newline translation; the tests compare these
// bytes exactly against expected texts and payload contents.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes any missing parent folders first, so a test can write a nested path such as
// "app/docs/guide.txt" in one call; an existing file is truncated and replaced.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A stand-in for one of the setup's programs: a small program whose code is the tag.
std::string FakeProgram(const std::string& tag) { return test_support::TinyProgram(tag); }

// The version information of a program, as Explorer would read it.
builder::VersionInfo VersionOf(const std::string& program) {
    // Reads every resource of the program. A failure is recorded as a test failure, but the
    // function still returns whatever version information it found, so the calling test goes on to
    // report its own mismatches.
    std::vector<pe::Resource> resources;
    std::string error;
    EXPECT_TRUE(pe::ReadResources(std::span(reinterpret_cast<const uint8_t*>(program.data()), program.size()), resources,
                                  error))
        << error;
    builder::VersionInfo info;
    for (const auto& r : resources)
        if (r.type.IsNumber() && r.type.number == pe::RT_VERSION) {
            EXPECT_TRUE(builder::ReadVersionResource(r.data, info));
        }
    // With no version resource the returned VersionInfo is default-constructed, so a later
    // strings.at() on it throws and the test stops there.
    return info;
}

// The program at the start of a setup.exe (the payload follows it).
std::string LauncherOf(const std::string& setup) {
    std::vector<pe::Resource> resources;
    std::string error;
    const auto* bytes = reinterpret_cast<const uint8_t*>(setup.data());
    // The last section's end is the launcher's end.
    const uint32_t pe = format::Load32(bytes + 0x3C);
    const uint16_t sections = format::Load16(bytes + pe + 6);
    const uint16_t optional = format::Load16(bytes + pe + 20);
    std::size_t end = 0;
    // Section headers follow the optional header at pe + 24 + its size, 40 bytes each. In each one
    // the raw data's size is at +16 and its file offset at +20. The launcher ends where the
    // furthest section's raw data ends: a section at 0x400 holding 0x200 bytes ends at 0x600.
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* h = bytes + pe + 24 + optional + 40 * i;
        end = std::max<std::size_t>(end, std::size_t{format::Load32(h + 20)} + format::Load32(h + 16));
    }
    // Everything past that point belongs to the appended payload, so searching this prefix for a
    // tag only finds text inside the launcher itself.
    return setup.substr(0, end);
}

// Serves a whole setup.exe from memory as a ByteSource, so OpenPayload and ExtractEntry read the
// built file without a file handle.
class MemorySource : public launcher::ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t size) override {
        // Refuses any read that runs past the end. Comparing size - offset with the request, after
        // first ruling out offset > size, avoids computing offset + size, which could overflow.
        // With 10 bytes, offset 8 and size 3: 10 - 8 = 2 < 3, so the read is refused.
        if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
        std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }
    // An entry as the launcher extracts it (install.exe and the package may travel compressed).
    std::string Entry(const launcher::PayloadFile& f) {
        // A target that appends each chunk it receives to one string. It answers true to every
        // Continue call, so the extraction is never cancelled.
        struct Kept : launcher::ExtractTarget {
            bool Write(const uint8_t* data, size_t size) override {
                bytes.append(reinterpret_cast<const char*>(data), size);
                return true;
            }
            bool Continue(uint64_t) override { return true; }
            std::string bytes;
        } target;
        std::string problem;
        // Any result other than Done fails the test and shows the extractor's message; whatever
        // bytes were collected before that are still returned.
        EXPECT_EQ(launcher::ExtractEntry(*this, f, target, problem), launcher::ExtractResult::Done) << problem;
        return target.bytes;
    }

private:
    std::string bytes_;
};

// A folder per test and process: a runtime of stand-ins and a project with its files.
class BuildFolder {
public:
    // The root joins the test's name and the process id, so different tests and parallel runs
    // never share a folder; anything an earlier run left behind is removed first.
    explicit BuildFolder(const std::string& name)
        : root_(fs::temp_directory_path() / ("vt_setup_build_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(root_);
        const fs::path runtime = root_ / "runtime";
        // The runtime receives the four programs a build takes from it. Each is a tiny program
        // whose code holds a tag, so a test tells which launcher went into a setup by searching
        // the launcher's bytes for that tag.
        WriteText(runtime / RUNTIME_LAUNCHER, FakeProgram("launcher (administrator)"));
        WriteText(runtime / RUNTIME_LAUNCHER_USER, FakeProgram("launcher (user)"));
        WriteText(runtime / RUNTIME_INSTALL, FakeProgram("install"));
        // An empty uninstaller: its block's marker, then the zero string area, in its data.
        test_support::TinyProgramOptions uninstaller;
        uninstaller.code = "uninstall";
        // The data holds MARKER_SIZE marker bytes, then zeros up to BLOCK_SIZE, then a trailing
        // text that lies beyond the block's end.
        uninstaller.data = std::string(format::uninstaller_block::MARKER_SIZE, format::uninstaller_block::MARKER_BYTE);
        uninstaller.data += std::string(format::uninstaller_block::BLOCK_SIZE - format::uninstaller_block::MARKER_SIZE, '\0');
        uninstaller.data += "after the block";
        WriteText(runtime / RUNTIME_UNINSTALL, test_support::TinyProgram(uninstaller));
        // Only runtimeFolder is set here. Tests that need other runtimes copy these options and
        // change the copy.
        options.runtimeFolder = runtime.string();
    }
    // Deletes the whole tree, the runtime and every project inside it, when the test ends.
    ~BuildFolder() { fs::remove_all(root_); }

    fs::path Path(const std::string& relative) const { return root_ / relative; }
    BuildOptions options;

private:
    fs::path root_;
};

// Builds from the project's path. BuildSetupFromFile fills result and error; the tests print error
// whenever the call fails.
bool Build(const fs::path& project, const BuildOptions& options, BuildResult& result, std::string& error) {
    return BuildSetupFromFile(project.string(), options, result, error);
}

TEST(SetupBuild, PayloadCarriesInstallerPackageAndCabinets) {
    BuildFolder folder("payload");
    WriteText(folder.Path("app/notes.exe"), "the program");
    WriteText(folder.Path("app/docs/guide.txt"), "the guide");
    WriteText(folder.Path("app/notes.setup"),
              "[Setup]\nName = Demo Notes\nVersion = 1.0\nCompression = mszip\n"
              "[Files]\nFile = notes.exe\nFile = docs\\*.txt | docs\n");
    BuildResult result;
    std::string error;
    ASSERT_TRUE(Build(folder.Path("app/notes.setup"), folder.options, result, error)) << error;
    // With no Output key, the setup is written beside the project file as setup.exe.
    EXPECT_EQ(fs::path(result.output), folder.Path("app/setup.exe"));

    MemorySource setup(ReadText(result.output));
    // The reported setupBytes must equal the size of the file actually written.
    EXPECT_EQ(setup.Size(), result.setupBytes);
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(launcher::OpenPayload(setup, payload, problem)) << problem;
    EXPECT_EQ(payload.applicationName, "Demo Notes");
    EXPECT_EQ(payload.applicationId, "Demo Notes");
    EXPECT_EQ(payload.packageName, "setup.pkg");
    EXPECT_EQ(payload.installerName, "install.exe");
    // The payload lists the installer first, then the package, then the cabinets; the indices 0, 1
    // and 2 below depend on this order.
    ASSERT_EQ(payload.files.size(), 3u);
    EXPECT_EQ(payload.files[0].name, "install.exe");
    EXPECT_NE(setup.Entry(payload.files[0]).find("install"), std::string::npos);
    EXPECT_EQ(payload.files[1].name, "setup.pkg");
    EXPECT_EQ(payload.files[2].name, "app1.cab");
    // A cabinet begins with the four bytes "MSCF".
    EXPECT_EQ(setup.Entry(payload.files[2]).substr(0, 4), "MSCF");
    // The payload's recorded extractedSize for the installer must equal the length that extraction
    // actually produces.
    EXPECT_EQ(setup.Entry(payload.files[0]).size() + 0, payload.files[0].extractedSize);
    // The installer and the package travel compressed, the cabinet as it is.
    EXPECT_EQ(payload.files[0].method, format::payload::Method::Lzx);
    EXPECT_EQ(payload.files[1].method, format::payload::Method::Lzx);
    EXPECT_EQ(payload.files[2].method, format::payload::Method::Stored);
    // With the default privileges the setup starts with the administrator launcher, found by its
    // tag.
    EXPECT_NE(LauncherOf(ReadText(result.output)).find("launcher (administrator)"), std::string::npos);

    const std::string packageBytes = setup.Entry(payload.files[1]);
    SetupPackage package;
    ASSERT_TRUE(ParseSetupPackage(std::span(reinterpret_cast<const uint8_t*>(packageBytes.data()), packageBytes.size()),
                                  package));
    // InstallFileList holds one "source;destination|" entry per file, in the order shown: the
    // single file first, then the docs match.
    EXPECT_STREQ(package.strings.InstallFileList, "notes.exe;<InstallFolder>\\notes.exe|docs\\guide.txt;<InstallFolder>\\docs\\guide.txt|");
    EXPECT_EQ(package.settings.CabinetCount, 1);
    EXPECT_STREQ(package.strings.CabinetNames, "app1.cab");
    // The filled uninstaller: marker gone, its texts in the block.
    const auto& image = package.block(UninstallerImage);
    const std::string uninstaller(reinterpret_cast<const char*>(image.data.get()), image.length);
    EXPECT_EQ(uninstaller.find("@@@@"), std::string::npos);
    EXPECT_NE(uninstaller.find("Uninstall"), std::string::npos);
    // No work folder is left beside the output.
    for (const auto& entry : fs::directory_iterator(folder.Path("app")))
        EXPECT_EQ(entry.path().filename().string().find(".parts"), std::string::npos) << entry.path();
}

// The three programs carry the vendor's version information and icon, never the runtime's;
// the wizard's brand line and the application's version travel in the package.
TEST(SetupBuild, TheVendorsBrandIsOnTheThreePrograms) {
    BuildFolder folder("brand");
    WriteText(folder.Path("p/a.txt"), "a");
    // An .ico header of 6 bytes: type 1 at offset 2 and an image count of 1 at offset 4.
    std::string icon(6, '\0');
    icon[2] = 1, icon[4] = 1;
    // A 40-byte BITMAPINFOHEADER, its size field set to 40, followed by 16 filler bytes: 56 bytes
    // in all, which are later looked for as the icon's image.
    std::string bitmap(40 + 16, '\x33');
    bitmap[0] = 40, bitmap[1] = bitmap[2] = bitmap[3] = 0;
    // One 16-byte directory entry: 16×16 pixels, one plane at offset 4, 32 bits per pixel at
    // offset 6, the image's size (56) at offset 8, and its offset 22 at offset 12, which is 6 +
    // 16, right after the header and the entry.
    std::string entry(16, '\0');
    entry[0] = entry[1] = 16, entry[4] = 1, entry[6] = 32;
    entry[8] = static_cast<char>(bitmap.size()), entry[12] = 22;
    WriteText(folder.Path("p/art/app.ico"), icon + entry + bitmap);
    // In the setup map, an empty value means the key must be absent from setup.exe's version
    // strings, not present and empty.
    struct Case {
        std::string settings;
        std::map<std::string, std::string> setup;  // strings expected in setup.exe's version information
        std::array<uint16_t, 4> fileVersion;
        std::string brandText, displayIcon;
    };
    const Case cases[] = {
        {"Publisher = Acme Tools\n",
         {{"CompanyName", "Acme Tools"}, {"ProductName", "Demo Notes"}, {"FileDescription", "Demo Notes Setup"},
          {"FileVersion", "2.4 beta"}, {"ProductVersion", "2.4 beta"}, {"OriginalFilename", "setup.exe"}},
         {2, 4, 0, 0}, "Demo Notes 2.4 beta", ""},
        {"Publisher = Acme Tools\nIcon = art/app.ico\nBrandText = Acme Tools\n"
         "[Version]\nCompany = Acme Tools GmbH\nProduct = Notes Suite\nDescription = Notes Suite Installer\n"
         "Copyright = (c) 2026 Acme\nFileVersion = 2.4.0.17\nProductVersion = 2.4\n",
         {{"CompanyName", "Acme Tools GmbH"}, {"ProductName", "Notes Suite"}, {"FileDescription", "Notes Suite Installer"},
          {"LegalCopyright", "(c) 2026 Acme"}, {"FileVersion", "2.4.0.17"}, {"ProductVersion", "2.4"}},
         {2, 4, 0, 17}, "Acme Tools", "<InstallFolder>\\uninstall.exe"},
        {"Icon = art/app.ico\nDisplayIcon = <InstallFolder>\\a.txt\n", {{"CompanyName", ""}}, {2, 4, 0, 0},
         "Demo Notes 2.4 beta", "<InstallFolder>\\a.txt"},
    };
    // All the cases share one project file and one output. Each iteration rewrites p.setup and
    // rebuilds, overwriting setup.exe.
    for (const auto& c : cases) {
        WriteText(folder.Path("p/p.setup"),
                  "[Setup]\nName = Demo Notes\nVersion = 2.4 beta\n" + c.settings + "\n[Files]\nFile = a.txt\n");
        BuildResult result;
        std::string error;
        ASSERT_TRUE(Build(folder.Path("p/p.setup"), folder.options, result, error)) << error;
        const std::string bytes = ReadText(result.output);
        MemorySource setup(bytes);
        launcher::Payload payload;
        std::string problem;
        ASSERT_TRUE(launcher::OpenPayload(setup, payload, problem)) << problem;
        const std::string packageBytes = setup.Entry(payload.files[1]);
        SetupPackage package;
        ASSERT_TRUE(ParseSetupPackage(
            std::span(reinterpret_cast<const uint8_t*>(packageBytes.data()), packageBytes.size()), package));
        const auto& block = package.block(UninstallerImage);
        const std::string uninstaller(reinterpret_cast<const char*>(block.data.get()), block.length);

        const auto launcherInfo = VersionOf(LauncherOf(bytes));
        // Each expected string is checked against the launcher's version information, which is
        // what Explorer shows for setup.exe.
        for (const auto& [key, value] : c.setup) {
            if (value.empty()) {
                EXPECT_FALSE(launcherInfo.strings.contains(key)) << key;
            } else {
                ASSERT_TRUE(launcherInfo.strings.contains(key)) << key << " in " << c.settings;
                EXPECT_EQ(launcherInfo.strings.at(key), value) << key;
            }
        }
        EXPECT_EQ(launcherInfo.fileVersion, c.fileVersion);
        // install.exe and the uninstaller each carry their own OriginalFilename or
        // FileDescription, but the same ProductName as setup.exe.
        const auto installInfo = VersionOf(setup.Entry(payload.files[0]));
        EXPECT_EQ(installInfo.strings.at("OriginalFilename"), "install.exe");
        EXPECT_EQ(installInfo.strings.at("ProductName"), launcherInfo.strings.at("ProductName"));
        const auto uninstallInfo = VersionOf(uninstaller);
        EXPECT_EQ(uninstallInfo.strings.at("FileDescription"), "Demo Notes Uninstall");
        EXPECT_EQ(uninstallInfo.strings.at("ProductName"), launcherInfo.strings.at("ProductName"));

        // The icon: the same images in all three programs when the project gives one.
        for (const std::string& program : {LauncherOf(bytes), setup.Entry(payload.files[0]), uninstaller}) {
            std::vector<pe::Resource> resources;
            ASSERT_TRUE(pe::ReadResources(std::span(reinterpret_cast<const uint8_t*>(program.data()), program.size()),
                                          resources, error));
            const bool hasIcon = std::any_of(resources.begin(), resources.end(), [&](const pe::Resource& r) {
                return r.type.number == pe::RT_ICON && std::string(r.data.begin(), r.data.end()) == bitmap;
            });
            EXPECT_EQ(hasIcon, c.settings.find("Icon = art") != std::string::npos) << c.settings;
        }

        // The brand line and the application's version travel in the package rather than in the
        // programs' resources.
        EXPECT_EQ(package.brandText, c.brandText);
        EXPECT_EQ(package.applicationVersion, "2.4 beta");
        const auto& registry = package.block(RegistryText);
        const std::string registryText(reinterpret_cast<const char*>(registry.data.get()), registry.length);
        // Case one expects no DisplayIcon, so its registry text is not searched.
        if (!c.displayIcon.empty()) {
            EXPECT_NE(registryText.find("DisplayIcon;" + c.displayIcon + ";"), std::string::npos) << registryText;
        }
    }
}

TEST(SetupBuild, LowestPrivilegesCarryTheUserLauncher) {
    BuildFolder folder("lowest");
    WriteText(folder.Path("p/a.txt"), "a");
    // Output is relative to the project's folder, so the setup is expected in p/out. That folder
    // is created before the build below.
    WriteText(folder.Path("p/a.setup"),
              "[Setup]\nName = A\nVersion = 1\nPrivileges = lowest\nFolder = <WinTemp>\\A\nOutput = out\\a-setup.exe\n"
              "[Files]\nFile = a.txt\n");
    fs::create_directories(folder.Path("p/out"));
    BuildResult result;
    std::string error;
    ASSERT_TRUE(Build(folder.Path("p/a.setup"), folder.options, result, error)) << error;
    EXPECT_EQ(fs::path(result.output), folder.Path("p/out/a-setup.exe"));
    // Privileges = lowest selects the runtime's user launcher instead of the administrator
    // launcher.
    EXPECT_NE(LauncherOf(ReadText(result.output)).find("launcher (user)"), std::string::npos);
}

TEST(SetupBuild, ArchitectureChoosesTheRuntime) {
    BuildFolder folder("architecture");
    // Two runtimes told apart by their launchers; no --runtime, so the project decides.
    const fs::path x86 = folder.Path("runtime-x86");
    fs::create_directories(x86);
    for (const char* program : {RUNTIME_LAUNCHER_USER, RUNTIME_INSTALL, RUNTIME_UNINSTALL})
        fs::copy_file(fs::path(folder.options.runtimeFolder) / program, x86 / program);
    WriteText(x86 / RUNTIME_LAUNCHER, FakeProgram("launcher x86"));
    BuildOptions options = folder.options;
    options.runtimeX64 = options.runtimeFolder;
    options.runtimeX86 = x86.string();
    // With runtimeFolder empty, the project's Architecture chooses between runtimeX64 and
    // runtimeX86.
    options.runtimeFolder.clear();
    WriteText(folder.Path("p/a.txt"), "a");
    for (const char* architecture : {"x64", "x86"}) {
        WriteText(folder.Path("p/p.setup"), std::string("[Setup]\nName = A\nVersion = 1\nArchitecture = ") + architecture +
                                                "\n[Files]\nFile = a.txt\n");
        BuildResult result;
        std::string error;
        ASSERT_TRUE(Build(folder.Path("p/p.setup"), options, result, error)) << error;
        // x64 maps to the first runtime, whose administrator launcher carries the tag "launcher
        // (administrator)".
        const std::string launcher = std::string(architecture) == "x86" ? "launcher x86" : "launcher (administrator)";
        EXPECT_NE(LauncherOf(ReadText(result.output)).find(launcher), std::string::npos) << architecture;
    }
}

TEST(SetupBuild, SameProjectAndFilesGiveTheSameBytesInAnotherFolderLater) {
    BuildFolder first("repro1"), second("repro2");
    // One fixed time, a month back, is set on both copies of the files, so their timestamps cannot
    // be the reason the two setups differ.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (BuildFolder* f : {&first, &second}) {
        std::string noise;
        // A linear congruential step produces pseudo-random bytes, taking the top byte each time.
        // Such data barely compresses, so 170000 bytes exceed one 60K cabinet even with lzx.
        for (uint32_t i = 0, x = 1; i < 170000; ++i) noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        // Both folders receive byte-identical files: 100000 bytes for app.exe and the remaining
        // 70000 for data.bin.
        WriteText(f->Path("p/bin/app.exe"), noise.substr(0, 100000));
        WriteText(f->Path("p/bin/lib/data.bin"), noise.substr(100000));
        WriteText(f->Path("p/p.setup"),
                  "[Setup]\nName = Same\nVersion = 3\nCompression = lzx:16\nMaxCabinetSize = 60K\n"
                  "[Files]\nFile = bin\\* | | recursive\n[Shortcuts]\nDesktop = Same | <InstallFolder>\\app.exe\n");
        fs::last_write_time(f->Path("p/bin/app.exe"), when);
        fs::last_write_time(f->Path("p/bin/lib/data.bin"), when);
    }
    BuildResult a, b;
    std::string error;
    ASSERT_TRUE(Build(first.Path("p/p.setup"), first.options, a, error)) << error;
    // Waiting more than a second means a build that stamped the current time, to the second, would
    // produce different bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(Build(second.Path("p/p.setup"), second.options, b, error)) << error;
    EXPECT_GT(a.cabinets.size(), 1u);  // a set, under the maximum size
    const std::string bytesA = ReadText(a.output), bytesB = ReadText(b.output);
    EXPECT_EQ(bytesA.size(), bytesB.size());
    // The two projects lie in different folders, so the bytes are equal only if neither absolute
    // paths nor the build time reach the output.
    EXPECT_TRUE(bytesA == bytesB) << "the two setups differ";
}

TEST(SetupBuild, SetsAreListedInThePackageInOrder) {
    BuildFolder folder("sets");
    std::string noise;
    // A repeating byte pattern fixes the file's content. Compression is none, so each cabinet's
    // size follows the stored data directly.
    for (int i = 0; i < 200000; ++i) noise += static_cast<char>((i * 7919) % 251);
    WriteText(folder.Path("p/big.bin"), noise);
    WriteText(folder.Path("p/p.setup"),
              "[Setup]\nName = Big\nVersion = 1\nCompression = none\nMaxCabinetSize = 64K\n[Files]\nFile = big.bin\n");
    BuildResult result;
    std::string error;
    ASSERT_TRUE(Build(folder.Path("p/p.setup"), folder.options, result, error)) << error;
    // 200000 bytes in cabinets of at most 65536 bytes: three hold at most 196608, which is too
    // few, so at least four are needed.
    ASSERT_GE(result.cabinets.size(), 4u);
    MemorySource setup(ReadText(result.output));
    launcher::Payload payload;
    std::string problem;
    ASSERT_TRUE(launcher::OpenPayload(setup, payload, problem)) << problem;
    // The installer and the package come before the cabinets, hence the offset of 2.
    ASSERT_EQ(payload.files.size(), 2 + result.cabinets.size());
    for (size_t i = 0; i < result.cabinets.size(); ++i) {
        // Cabinets are named app1.cab, app2.cab and so on, in set order, and each stays within the
        // 64 KiB limit.
        EXPECT_EQ(payload.files[2 + i].name, "app" + std::to_string(i + 1) + ".cab");
        EXPECT_LE(payload.files[2 + i].size, 64u * 1024u);
    }
}

TEST(SetupBuild, SignToolRunsOnTheThreeProgramsInOrder) {
    BuildFolder folder("sign");
    WriteText(folder.Path("p/a.txt"), "a");
    const std::string log = folder.Path("signed.log").string();
    // The shell command appends the signed file's byte count and then its base name to the log.
    // {file} is replaced by the path of each program the build signs.
    WriteText(folder.Path("p/p.setup"), "[Setup]\nName = A\nVersion = 1\nSignTool = wc -c < {file} >> '" + log +
                                            "' && basename {file} >> '" + log + "'\n[Files]\nFile = a.txt\n");
    BuildResult result;
    std::string error;
    ASSERT_TRUE(Build(folder.Path("p/p.setup"), folder.options, result, error)) << error;
    std::istringstream lines(ReadText(log));
    std::vector<std::string> words;
    for (std::string word; lines >> word;) words.push_back(word);
    // Three signings of two words each: the size first, then the name.
    ASSERT_EQ(words.size(), 6u) << ReadText(log);
    // The uninstaller is signed first, then install.exe, and setup.exe last.
    EXPECT_EQ(words[1], "uninstall.exe");
    EXPECT_EQ(words[3], "install.exe");
    EXPECT_EQ(words[5], "setup.exe");
    // The setup is signed whole: after its payload was appended.
    EXPECT_EQ(std::stoull(words[4]), result.setupBytes);
}

// Broken builds: the message names the file and the line, and the output stays as it was.
TEST(SetupBuild, AFailedBuildLeavesTheOutputAsItWas) {
    BuildFolder folder("failed");
    WriteText(folder.Path("p/a.txt"), "a");
    // Writes 300 files with long names into p/many. None of the projects below names that folder.
    for (int i = 0; i < 300; ++i) WriteText(folder.Path("p/many/file_with_a_long_name_" + std::to_string(i) + ".txt"), "m");
    struct Case {
        std::string project;
        std::string expected;
    };
    const std::string head = "[Setup]\nName = A\nVersion = 1\n";
    // Each case pairs a project with a part of the message that must appear. SignTool = false
    // fails on the uninstaller because that program is signed first.
    const Case cases[] = {
        {head + "[Files]\nFile = a.txt\nFile = b.txt\n", "p.setup:6: File: source file not found:"},
        {head + "Nmae = B\n[Files]\nFile = a.txt\n", "p.setup:4: Nmae: unknown key in [Setup] (did you mean Name?)"},
        {head + "[Texts]\nLaunchCheckbox = " + std::string(100, 'c') + "\n[Files]\nFile = a.txt\n",
         "p.setup:5: LaunchCheckbox: the text is 100 characters long; at most 99 fit"},
        {head + "SignTool = false {file}\n[Files]\nFile = a.txt\n", "p.setup:4: SignTool: the command failed on uninstall.exe"},
        {head + "Architecture = x86\n[Files]\nFile = a.txt\n", "has no setup_launcher.exe"},
        {head + "Icon = missing.ico\n[Files]\nFile = a.txt\n", "p.setup:4: Icon: can't read the icon"},
        {head + "Icon = a.txt\n[Files]\nFile = a.txt\n", "not an icon file (.ico)"},
        {head + "[Version]\nFileVersion = 2.x\n[Files]\nFile = a.txt\n",
         "p.setup:5: FileVersion: expected up to four numbers"},
        // A destination naming a device is refused before anything is compressed.
        {head + "[Files]\nFile = a.txt | docs\\Aux\n",
         "p.setup:5: File: <InstallFolder>\\docs\\Aux\\a.txt: not a destination a setup can write (name of a Windows device"},
        // The finished setup can't take the output's place (the signing command took it away
        // here): the setup of before stays, nothing is removed first.
        {head + "SignTool = f={file}; [ \"${f##*/}\" != setup.exe ] || rm -f \"$f\"\n[Files]\nFile = a.txt\n",
         "setup.exe: No such file or directory; the previous file is unchanged"},
    };
    for (const auto& c : cases) {
        WriteText(folder.Path("p/p.setup"), c.project);
        // Before every case the output is reset to a known text, which must survive the failed
        // build unchanged.
        WriteText(folder.Path("p/setup.exe"), "the setup of before");
        BuildOptions options = folder.options;
        // The architecture case points the x86 runtime at a folder that doesn't exist, so the
        // build finds no launcher there.
        if (c.expected.find("has no") != std::string::npos) {
            options.runtimeFolder.clear();
            options.runtimeX86 = folder.Path("no-such-runtime").string();
        }
        BuildResult result;
        std::string error;
        EXPECT_FALSE(Build(folder.Path("p/p.setup"), options, result, error)) << c.project;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << error;
        EXPECT_EQ(ReadText(folder.Path("p/setup.exe")), "the setup of before");
        // After any failure, no ".parts" work folder may remain beside the project.
        for (const auto& entry : fs::directory_iterator(folder.Path("p")))
            EXPECT_EQ(entry.path().filename().string().find(".parts"), std::string::npos) << entry.path();
    }
}

}  // namespace
