/*
 * Builds one setup file from a project. Builder::Run resolves the output path, finds the runtime
 * programs, derives the setup, compresses the files into cabinets and fills and signs the
 * uninstaller. It then brands the installer and launcher, writes the package, assembles the setup
 * inside a work folder and renames it over the output. Every part is written into a WorkFolder,
 * which deletes itself with everything in it when the Builder is destroyed. Errors go into the
 * caller's error string, which Builder holds by reference, and Fail lets each step return early.
 * BuildSetup adds the package manager checks before the build and writes the manifests after it.
 */
#include "builder/setup_build.h"

#include "builder/winget_manifest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "builder/brand.h"
#include "builder/payload_writer.h"
#include "builder/setup_derive.h"

namespace builder {
namespace fs = std::filesystem;
namespace {

// A setup's cabinets cut a folder every 64 MiB, twice the tools' default: every cut resets the
// window, and on the benchmark corpus 64 MiB folders make the cabinet 0.43% smaller than
// 32 MiB ones for 15% more of mksetup's peak memory. The setup's decoder needs only the
// window, however large the folder; the folders are compressed on every processor alike, in
// segments.
constexpr uint64_t SETUP_FOLDER_SIZE = uint64_t{64} << 20;

// A binary megabyte, used in every size and speed that is reported.
constexpr double MEGABYTE = 1024.0 * 1024.0;
// The number of random names tried before the work folder is given up.
constexpr int WORK_FOLDER_TRIES = 100;
constexpr const char* CABINET_PREFIX = "app";
constexpr const char* BRANDED_FOLDER = "programs";  // in the work folder: the programs with the brand on

// Reads the whole file. Reaching the end is not an error; only a failed open or the stream's bad
// state is.
bool ReadBytes(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Truncates any existing file. fail is checked after close so that a failed final flush is also
// reported.
bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// A new folder beside the output for the parts of the setup; removed with everything in it
// when the build ends, whichever way.
class WorkFolder {
public:
    // Tries names such as ".setup.exe.parts-" followed by a random number, in the output's own
    // folder, so the final rename stays within one folder. create_directory returns false with no
    // error when the name exists, and then the next name is tried. A real error stops the loop at
    // once.
    bool Create(const fs::path& besideOutput, std::string& error) {
        std::random_device random;
        std::error_code ec;
        for (int i = 0; i < WORK_FOLDER_TRIES; ++i) {
            const fs::path candidate = besideOutput.parent_path() /
                                       ("." + besideOutput.filename().string() + ".parts-" + std::to_string(random()));
            if (fs::create_directory(candidate, ec)) {
                path_ = candidate;
                return true;
            }
            if (ec) break;
        }
        // After 100 names that all existed, ec is clear and the message carries no reason.
        error = "can't make a work folder beside " + besideOutput.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Errors while removing are ignored. An empty path means Create never succeeded, and nothing
    // is removed.
    ~WorkFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One decimal place: 1572864 bytes prints as "1.5 MB".
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / MEGABYTE);
    return text;
}

// Holds references to the caller's project, options, result and error, so it must not outlive
// them. Run sets launcher_, install_ and uninstall_ through FindRuntime before any other step uses
// them.
class Builder {
public:
    Builder(const SetupProject& project, const BuildOptions& options, BuildResult& result, std::string& error)
        : project_(project), options_(options), result_(result), error_(error) {}

    bool Run();

private:
    void Report(const std::string& line) const {
        if (options_.report) options_.report(line);
    }
    // Lets a step end with a single return Fail(...).
    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }
    // Runs the vendor's signing command on one file, in place.
    bool Sign(const fs::path& file) {
        // No signing command configured counts as success.
        if (project_.signTool.empty()) return true;
        std::string command = project_.signTool;
        const std::string quoted = "\"" + file.string() + "\"";
        // Replaces every {file} with the quoted path. The search resumes after the inserted text,
        // so a path that itself contains {file} is not replaced again. For example "sign {file}"
        // becomes sign "C:\out\install.exe". A command without {file} runs unchanged.
        for (std::size_t at = command.find("{file}"); at != std::string::npos; at = command.find("{file}", at + quoted.size()))
            command.replace(at, 6, quoted);
        Report("signing " + file.filename().string());
        // Flushing first keeps the builder's own buffered output ahead of whatever the command
        // prints to the same streams.
        std::fflush(stdout);
        std::fflush(stderr);
        // Any non-zero status from std::system counts as failure; how the number is encoded
        // depends on the platform.
        const int status = std::system(command.c_str());
        if (status != 0)
            return Fail(ProjectError(project_, PlaceOf("setup.signtool"),
                                     "the command failed on " + file.filename().string() + " (status " +
                                         std::to_string(status) + "): " + command));
        return true;
    }
    // A key with no recorded place gives a default ProjectPlace, so the message carries no
    // location.
    ProjectPlace PlaceOf(const std::string& key) const {
        const auto it = project_.places.find(key);
        return it == project_.places.end() ? ProjectPlace{} : it->second;
    }
    // A copy of program in the work folder with the brand on it.
    bool Branded(const fs::path& program, const Brand& brand, fs::path& branded) {
        std::vector<uint8_t> image;
        if (!ReadBytes(program, image)) return Fail("can't read " + program.string());
        std::string reason;
        if (!ApplyBrand(image, brand, reason)) return Fail(program.string() + ": " + reason);
        std::error_code ec;
        // Errors are ignored here; a folder that could not be made shows up as the write failure
        // just below.
        fs::create_directories(work_.path() / BRANDED_FOLDER, ec);
        branded = work_.path() / BRANDED_FOLDER / program.filename();
        if (!WriteBytes(branded, image)) return Fail("can't write " + branded.string());
        return true;
    }
    bool FindRuntime();
    bool WriteCabinetFiles(const DerivedSetup& derived);

    const SetupProject& project_;
    const BuildOptions& options_;
    BuildResult& result_;
    std::string& error_;
    WorkFolder work_;
    fs::path launcher_, install_, uninstall_;
};

// An explicit runtime folder wins; otherwise the architecture picks the x64 or x86 default. The
// launcher variant depends on whether the setup runs as administrator. All three programs are
// checked before any work starts, so a missing one fails the build early.
bool Builder::FindRuntime() {
    const fs::path folder(!options_.runtimeFolder.empty()                  ? options_.runtimeFolder
                          : project_.architecture == Architecture::X64 ? options_.runtimeX64
                                                                       : options_.runtimeX86);
    launcher_ = folder / (project_.admin ? RUNTIME_LAUNCHER : RUNTIME_LAUNCHER_USER);
    install_ = folder / RUNTIME_INSTALL;
    uninstall_ = folder / RUNTIME_UNINSTALL;
    for (const fs::path& program : {launcher_, install_, uninstall_}) {
        std::error_code ec;
        if (!fs::is_regular_file(program, ec))
            return Fail("the runtime folder " + folder.string() + " has no " + program.filename().string() +
                        " (give the folder of the " +
                        (project_.architecture == Architecture::X64 ? "x64" : "x86") +
                        " setup programs with --runtime)");
    }
    return true;
}

bool Builder::WriteCabinetFiles(const DerivedSetup& derived) {
    CabWriterOptions options;
    options.compression = project_.compression;
    // Narrowed to 32 bits for the cabinet writer.
    options.maxCabinetSize = static_cast<uint32_t>(project_.maxCabinetSize);
    options.maxFolderSize = SETUP_FOLDER_SIZE;
    // index is zero-based, so the first cabinet is app1.cab.
    options.cabinetName = [](int index) { return CABINET_PREFIX + std::to_string(index + 1) + ".cab"; };
    // Alike files side by side compress better; the setup finds each file by its name, so
    // the cabinets' order is free.
    std::vector<CabInputFile> files = derived.cabinetFiles;
    // Reorders a copy; derived.cabinetFiles keeps the project's order.
    OrderForCompression(files);
    const int threads = CompressionThreads(options.compression);
    Report("compressing " + std::to_string(files.size()) + " files (" + Megabytes(derived.fileBytes) + ") on " +
           std::to_string(threads) + (threads == 1 ? " processor" : " processors"));
    const auto start = std::chrono::steady_clock::now();
    // Called by the writer as work progresses. total is checked so that an empty input reports
    // 100% instead of dividing by zero.
    options.progress = [&](uint64_t done, uint64_t total) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char line[160];
        std::snprintf(line, sizeof line, "compressing: %3.0f%% (%s of %s, %.1f MB/s on %d %s)",
                      total ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0,
                      Megabytes(done).c_str(), Megabytes(total).c_str(),
                      seconds > 0 ? static_cast<double>(done) / MEGABYTE / seconds : 0.0, threads,
                      threads == 1 ? "processor" : "processors");
        Report(line);
    };
    // Running total of cabinet bytes, added to in the sink, for the reports.
    uint64_t written = 0;
    // The sink runs once for each finished cabinet. It writes the cabinet into the work folder and
    // appends its name to result_.cabinets in the order delivered, and that list becomes the
    // package's cabinet names. Returning false with a reason stops the writer, which hands the
    // reason back through error_.
    const bool ok = WriteCabinets(
        files, options,
        [&](WrittenCabinet&& cabinet, std::string& reason) {
            const fs::path path = work_.path() / cabinet.name;
            if (!WriteBytes(path, cabinet.bytes)) {
                reason = "can't write " + path.string();
                return false;
            }
            written += cabinet.bytes.size();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char line[160];
            std::snprintf(line, sizeof line, "%s: %s (%s of cabinets after %.1f s)", cabinet.name.c_str(),
                          Megabytes(cabinet.bytes.size()).c_str(), Megabytes(written).c_str(), seconds);
            Report(line);
            result_.cabinets.push_back(cabinet.name);
            return true;
        },
        error_);
    // error_ already holds the writer's reason; Fail puts the step in front of it.
    if (!ok) return Fail("compressing the files: " + error_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    std::snprintf(line, sizeof line, "compressed %s into %s in %.1f s (%.1f MB/s)",
                  Megabytes(derived.fileBytes).c_str(), Megabytes(written).c_str(), seconds,
                  seconds > 0 ? static_cast<double>(derived.fileBytes) / MEGABYTE / seconds : 0.0);
    Report(line);
    return true;
}

bool Builder::Run() {
    // Cleared so that a result object used again holds nothing from an earlier build.
    result_ = BuildResult{};
    // Only the project's Output is rewritten; an output from the options is taken as given.
    std::string projectOutput = project_.output;  // "\" or "/" in a project, whatever the system
    std::replace(projectOutput.begin(), projectOutput.end(), '\\', '/');
    fs::path output = options_.output.empty() ? fs::path(projectOutput) : fs::path(options_.output);
    // A relative Output from the project is resolved against the project's folder, and a relative
    // output from the options against the current directory.
    if (options_.output.empty() && output.is_relative()) output = fs::path(project_.baseFolder) / output;
    output = output.lexically_normal();
    std::error_code ec;
    // Refused early because the final rename would otherwise target a folder.
    if (fs::is_directory(output, ec)) return Fail(output.string() + " is a folder; give the setup's file name");
    if (!FindRuntime()) return false;

    // The uninstaller is read even when it won't be shipped. Its size is passed only when it will
    // be, because it counts in the EstimatedSize that DeriveSetup writes.
    std::vector<uint8_t> uninstaller;
    if (!ReadBytes(uninstall_, uninstaller)) return Fail("can't read " + uninstall_.string());
    DerivedSetup derived;
    // DeriveSetup writes its errors straight into error_.
    if (!DeriveSetup(project_, project_.uninstaller ? uninstaller.size() : 0, derived, error_)) return false;
    result_.warnings = derived.warnings;
    result_.fileBytes = derived.fileBytes;
    result_.fileCount = derived.cabinetFiles.size();

    // A bare file name has no parent, so the current folder is checked.
    const fs::path outputFolder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(outputFolder, ec)) return Fail("the output's folder " + outputFolder.string() + " does not exist");
    // The work folder is made only after the derive step succeeded, and beside the output, just
    // before anything is written into it.
    if (!work_.Create(output, error_)) return false;
    if (!WriteCabinetFiles(derived)) return false;

    // A copy, so that the cabinet names actually written can be set without changing derived.
    PackageDescription package = derived.package;
    package.CabinetNames = result_.cabinets;
    // The order matters: brand, fill the data block, write, sign, then read back. Signing changes
    // the file in place, so the package must carry the bytes read after signing.
    if (project_.uninstaller) {
        if (!ApplyBrand(uninstaller, derived.uninstallBrand, error_)) return Fail(uninstall_.string() + ": " + error_);
        if (!FillUninstaller(uninstaller, derived.uninstall, error_, derived.uninstallRecords))
            return Fail(uninstall_.string() + ": " + error_);
        result_.uninstallerBytesUsed = UninstallDataSize(derived.uninstall, derived.uninstallRecords);
        const fs::path filled = work_.path() / RUNTIME_UNINSTALL;
        if (!WriteBytes(filled, uninstaller)) return Fail("can't write " + filled.string());
        if (!Sign(filled)) return false;
        if (!ReadBytes(filled, uninstaller)) return Fail("can't read " + filled.string());
        package.blocks[format::UninstallerImage] = std::move(uninstaller);
    }

    fs::path installer, launcher;
    // The installer is signed on its own before it enters the payload. The launcher is only
    // branded; the signature is applied to the finished setup, which contains it.
    if (!Branded(install_, derived.installBrand, installer) || !Sign(installer)) return false;
    if (!Branded(launcher_, derived.setupBrand, launcher)) return false;

    // The package goes to disk because the setup writer takes its payload by path.
    std::vector<uint8_t> packageBytes;
    if (!WriteSetupPackage(package, packageBytes, error_)) return Fail("writing the setup package: " + error_);
    const fs::path packagePath = work_.path() / PAYLOAD_PACKAGE;
    if (!WriteBytes(packagePath, packageBytes)) return Fail("can't write " + packagePath.string());

    // Payload order: installer, package, then each cabinet under the name it was written with.
    std::vector<PayloadEntry> entries{{PAYLOAD_INSTALLER, installer.string()}, {PAYLOAD_PACKAGE, packagePath.string()}};
    for (const auto& cabinet : result_.cabinets) entries.push_back({cabinet, (work_.path() / cabinet).string()});
    LauncherInfo info;
    info.applicationName = project_.name;
    // The application id is passed only when the setup makes an uninstaller.
    info.applicationId = project_.uninstaller ? project_.id : "";
    info.packageName = PAYLOAD_PACKAGE;
    info.installerName = PAYLOAD_INSTALLER;
    // Assembled in the work folder under the output's file name, so that the last step is a
    // rename.
    const fs::path setup = work_.path() / output.filename();
    if (!WriteSetupFile(launcher.string(), info, entries, setup.string(), error_)) return false;
    if (!Sign(setup)) return false;

    // The finished setup takes the output's place in one step (a rename over it). When that
    // fails the previous output stays as it was, and the new one goes with the work folder.
    fs::rename(setup, output, ec);
    // The new setup is left in the work folder, which is removed when the Builder goes.
    if (ec) return Fail("can't write " + output.string() + ": " + ec.message() + "; the previous file is unchanged");
    result_.output = output.string();
    // With an error code, std::filesystem::file_size returns the all-ones value instead of
    // throwing.
    result_.setupBytes = fs::file_size(output, ec);
    return true;
}

}  // namespace

// When manifests are requested, the project is checked for them before any build work, so a
// failing check writes nothing.
bool BuildSetup(const SetupProject& project, const BuildOptions& options, BuildResult& result, std::string& error) {
    if (!options.wingetFolder.empty()) {
        ProjectErrors errors;
        CheckWingetProject(project, errors);
        if (!errors.empty()) {
            error = errors.Text();
            return false;
        }
    }
    // The Builder, and with it the work folder, lives until this function returns, after the
    // manifests are written from the output's final path.
    Builder builder(project, options, result, error);
    if (!builder.Run()) return false;
    // From the finished (signed) file, so that its SHA-256 is the one users download.
    if (!options.wingetFolder.empty() &&
        !WriteWingetManifests(project, result.output, options.wingetFolder, result.manifests, error))
        return false;
    return true;
}

bool BuildSetupFromFile(const std::string& projectPath, const BuildOptions& options, BuildResult& result,
                        std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(projectPath, bytes)) {
        error = projectPath + ": can't read the project file";
        return false;
    }
    SetupProject project;
    // The defines give the values for {#NAME} while parsing.
    if (!ParseSetupProject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), projectPath,
                           project, error, options.defines)) {
        // What was read is checked too (its source files, its pages), so that one run names
        // every error.
        DerivedSetup derived;
        std::string more;
        if (!DeriveSetup(project, 0, derived, more)) error += "\n" + more;
        if (!options.wingetFolder.empty()) {
            ProjectErrors errors;
            CheckWingetProject(project, errors);
            if (!errors.empty()) error += "\n" + errors.Text();
        }
        return false;
    }
    // A clean parse goes through the same path as a project built in memory.
    return BuildSetup(project, options, result, error);
}

}  // namespace builder
