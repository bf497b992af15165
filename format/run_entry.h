#pragma once
// Programs that a setup runs once its files are in place (the project's [Run] section), and
// that an uninstaller runs before it removes anything ([UninstallRun]): one entry each, carried
// as one record per entry (PACKAGE_RECORD_RUN_ENTRY, UNINSTALL_RECORD_RUN_ENTRY) in the
// project's order. The record holds seven zero-terminated strings (JoinRecordStrings):
//
//   program | arguments | silent arguments | wait ("yes"/"no") | success codes | condition | progress
//
// program: a path headed by a path macro ("<InstallFolder>\vc_redist.x64.exe") or a full path.
// silent arguments: used instead of the arguments in an unattended run (empty: the arguments).
// success codes: the exit codes that count as success, "0,3010,1638" (empty: "0"); 3010 also
// means that Windows must restart before the program's work is complete.
// condition (empty: always run):
//   !PATH             run only when the file or folder PATH (headed by a path macro) is absent
//   PATH              run only when it is there
//   !ROOT\KEY         run only when the registry key is absent (ROOT: HKLM, HKCU, HKCR, HKU,
//                     HKCC or the full name)
//   !ROOT\KEY;NAME    run only when the key has no value NAME ("(Default)": the key's own value)
//   ROOT\KEY[;NAME]   run only when it is there
// The same rule serves the build tool, which refuses what it does not accept with the reason,
// and the programs, which skip an entry whose record they can't read.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/registry_names.h"

namespace format {

// The exit code by which an installer says that it worked and that Windows must restart.
inline constexpr uint32_t EXIT_CODE_RESTART_NEEDED = 3010;
// How many exit codes an entry may count as success.
inline constexpr std::size_t MAX_SUCCESS_CODES = 16;
inline constexpr std::size_t RUN_ENTRY_FIELD_COUNT = 7;

enum class RunSubject { Always, File, RegistryKey, RegistryValue };

struct RunCondition {
    RunSubject subject = RunSubject::Always;
    bool whenAbsent = false;  // "!": run when the subject is not there
    std::string path;         // File: the path as written (macro and all)
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string key;        // the key below the root
    std::string valueName;  // RegistryValue: "" is the key's own value
};

struct RunEntry {
    std::string program;
    std::string arguments;
    std::string silentArguments;
    bool wait = true;
    std::vector<uint32_t> successCodes{0};
    std::string condition;  // as written (ParseRunCondition reads it)
    std::string progress;   // the progress page's text while it runs; empty: the built-in one

    // The arguments for this run: the silent ones in an unattended run, when there are any.
    const std::string& ArgumentsFor(bool unattended) const {
        return unattended && !silentArguments.empty() ? silentArguments : arguments;
    }
    bool IsSuccess(uint32_t exitCode) const;
};

// Reads a condition; false with the reason in problem.
bool ParseRunCondition(std::string_view text, RunCondition& condition, std::string& problem);
// Reads "0,3010,1638": numbers separated by commas, blanks allowed around them, at most
// MAX_SUCCESS_CODES; false with the reason in problem.
bool ParseSuccessCodes(std::string_view text, std::vector<uint32_t>& codes, std::string& problem);
std::string SuccessCodesText(const std::vector<uint32_t>& codes);

std::string EncodeRunEntry(const RunEntry& entry);
// Nothing when the bytes are not a record that EncodeRunEntry writes (its fields checked by the
// rules above).
std::optional<RunEntry> DecodeRunEntry(std::span<const uint8_t> bytes);

// Texts by name, carried in one record as zero-terminated strings: name, text, name, text...
// The text of name (compared without regard to case); nothing when the record lacks it.
std::optional<std::string> FindNamedText(std::span<const uint8_t> record, std::string_view name);

// A named text with its placeholders filled: each "%s" in turn gets the next argument; a "%s"
// beyond the arguments stays as it is. Never a printf format: the text is the vendor's.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments);

// The name of the mutex that one run of a product's setup, install or uninstaller holds from
// start to end, so that a second run of the same product refuses to start: "Global\" for a
// setup for all users (every session sees it), "Local\" for a per-user one, then a hash of the
// product's id (its case folded), so that any character of the id is fine.
std::string RunLockName(std::string_view productId, bool perMachine);

}  // namespace format
