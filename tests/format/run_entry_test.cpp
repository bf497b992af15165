// Programs run by a setup or an uninstaller: the conditions, the exit codes, the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/run_entry.h"

namespace {

using format::RunSubject;
using namespace std::string_literals;

// Each row gives a condition text and the fields ParseRunCondition must produce. A leading "!"
// sets whenAbsent, and spaces around it are ignored. A path that starts with a folder macro is a
// File subject and keeps the whole path. A registry root, in short or long form and in any case,
// gives a key subject, or a value subject after ";". The key loses its trailing backslash,
// "(Default)" reads back as an empty value name, and the empty text is Always.
TEST(RunEntry, ConditionsNameAFileAKeyOrAValue) {
    const struct {
        const char* text;
        RunSubject subject;
        bool whenAbsent;
        std::string path, key, value;
        format::RegistryRoot root;
    } cases[] = {
        {"", RunSubject::Always, false, "", "", "", format::RegistryRoot::LocalMachine},
        {"!<Sys>\\msvcp140.dll", RunSubject::File, true, "<Sys>\\msvcp140.dll", "", "", format::RegistryRoot::LocalMachine},
        {"<InstallFolder>\\done.txt", RunSubject::File, false, "<InstallFolder>\\done.txt", "", "",
         format::RegistryRoot::LocalMachine},
        {"!HKLM\\Software\\Foo;Installed", RunSubject::RegistryValue, true, "", "Software\\Foo", "Installed",
         format::RegistryRoot::LocalMachine},
        {" ! HKEY_CURRENT_USER\\Software\\Foo\\ ", RunSubject::RegistryKey, true, "", "Software\\Foo", "",
         format::RegistryRoot::CurrentUser},
        {"hkcu\\Software\\Foo;(Default)", RunSubject::RegistryValue, false, "", "Software\\Foo", "",
         format::RegistryRoot::CurrentUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        format::RunCondition condition;
        std::string problem;
        ASSERT_TRUE(format::ParseRunCondition(c.text, condition, problem)) << problem;
        EXPECT_EQ(condition.subject, c.subject);
        EXPECT_EQ(condition.whenAbsent, c.whenAbsent);
        EXPECT_EQ(condition.path, c.path);
        EXPECT_EQ(condition.key, c.key);
        EXPECT_EQ(condition.valueName, c.value);
        // root is compared only for registry subjects. The rows for Always and File conditions
        // make no claim about it.
        if (c.subject == RunSubject::RegistryKey || c.subject == RunSubject::RegistryValue) {
            EXPECT_EQ(condition.root, c.root);
        }
    }
}

// Every one of these texts must fail and leave a reason. They are a bare "!", an unknown folder
// macro, a macro with no file after it, an unknown root, a root with no key, a key with two ";", a
// drive path and a bare word.
TEST(RunEntry, ConditionsThatNameNothingAreRefusedWithTheReason) {
    for (const char* text : {"!", "<Nowhere>\\a.dll", "!<Sys>", "<Sys>\\", "HKXX\\Software", "!HKLM", "HKLM\\",
                             "HKLM\\Software;a;b", "C:\\file.dll", "Installed"}) {
        SCOPED_TRACE(text);
        format::RunCondition condition;
        std::string problem;
        EXPECT_FALSE(format::ParseRunCondition(text, condition, problem));
        EXPECT_FALSE(problem.empty());
    }
}

// Spaces around each number are trimmed, and repeats are dropped in first-seen order, so " 0, 3010
// ,1638,3010" becomes {0, 3010, 1638}. SuccessCodesText joins them back with bare commas.
TEST(RunEntry, SuccessCodesAreAListOfNumbers) {
    std::vector<uint32_t> codes;
    std::string problem;
    ASSERT_TRUE(format::ParseSuccessCodes(" 0, 3010 ,1638,3010", codes, problem)) << problem;
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 3010, 1638}));
    EXPECT_EQ(format::SuccessCodesText(codes), "0,3010,1638");
    // An empty text stands for the single code 0.
    ASSERT_TRUE(format::ParseSuccessCodes("", codes, problem));
    EXPECT_EQ(codes, std::vector<uint32_t>{0});
    // Refused: a trailing comma, a non-digit, a sign, two numbers without a comma, a value beyond
    // 32 bits, and a list of seventeen codes, which is over the limit.
    for (const char* bad : {"0,", "x", "-1", "1 2", "99999999999", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(format::ParseSuccessCodes(bad, codes, problem));
    }
}

// An entry with every field set must survive EncodeRunEntry and DecodeRunEntry unchanged.
// ArgumentsFor(true) picks the silent arguments, and IsSuccess tests membership in successCodes.
TEST(RunEntry, TheRecordCarriesEveryFieldAndRefusesWhatItCantRead) {
    format::RunEntry entry;
    entry.program = "<InstallFolder>\\vc_redist.x64.exe";
    entry.arguments = "/install /norestart";
    entry.silentArguments = "/install /quiet /norestart";
    entry.wait = true;
    entry.successCodes = {0, 3010, 1638};
    entry.condition = "!HKLM\\Software\\Foo;Installed";
    entry.progress = "Installing the runtime...";
    const std::string bytes = format::EncodeRunEntry(entry);
    // Views the string's bytes as the unsigned span that DecodeRunEntry takes, so the string must
    // outlive the span.
    const auto span = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const auto read = format::DecodeRunEntry(span(bytes));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program, entry.program);
    EXPECT_EQ(read->ArgumentsFor(false), entry.arguments);
    EXPECT_EQ(read->ArgumentsFor(true), entry.silentArguments);
    EXPECT_TRUE(read->wait);
    EXPECT_EQ(read->successCodes, entry.successCodes);
    EXPECT_TRUE(read->IsSuccess(3010));
    EXPECT_FALSE(read->IsSuccess(5));
    EXPECT_EQ(read->condition, entry.condition);
    EXPECT_EQ(read->progress, entry.progress);

    // With no silent arguments, ArgumentsFor(true) falls back to the plain ones, and wait=false
    // must read back as well.
    entry.silentArguments.clear();
    entry.wait = false;
    // The encoded temporary lives until the end of this full expression, so the span stays valid
    // while it is decoded.
    const auto plain = format::DecodeRunEntry(span(format::EncodeRunEntry(entry)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ArgumentsFor(true), entry.arguments);  // no silent ones: the arguments
    EXPECT_FALSE(plain->wait);

    // The s suffix keeps the embedded zero bytes. Besides empty input, a halved record and
    // trailing bytes, each hand-built record of zero-separated fields breaks one rule: an empty
    // program, a wait flag the decoder does not accept, an unreadable code list, or a condition
    // with an unknown root.
    const std::string damaged[] = {
        std::string(),
        bytes.substr(0, bytes.size() / 2),
        bytes + "extra",
        "\0\0\0yes\0\0\0\0"s,  // no program
        "a.exe\0\0\0maybe\0\0\0\0"s,
        "a.exe\0\0\0yes\0x\0\0\0"s,
        "a.exe\0\0\0yes\0\0HKXX\\a\0\0"s,
    };
    // The size is printed to tell the failing row apart, since the bytes themselves hold zeros.
    for (const std::string& bad : damaged) EXPECT_FALSE(format::DecodeRunEntry(span(bad))) << bad.size();
}

// Each "%s" is replaced in turn by the next argument, and nothing else is touched. A "%s" left
// over after the arguments run out, and "%d" and "%%", stay as written. Surplus arguments are
// dropped, and an inserted "%s" is not scanned again.
TEST(RunEntry, PlaceholdersAreFilledInTurnAndNeverAsAFormat) {
    EXPECT_EQ(format::FillPlaceholders("%s could not be completed (exit code %s).", {"setup.exe", "5"}),
              "setup.exe could not be completed (exit code 5).");
    EXPECT_EQ(format::FillPlaceholders("%s and %s and %d%%", {"a"}), "a and %s and %d%%");
    EXPECT_EQ(format::FillPlaceholders("no placeholder", {"a", "b"}), "no placeholder");
    EXPECT_EQ(format::FillPlaceholders("%s", {"%s"}), "%s");
}

TEST(RunEntry, TheRunLockNameDependsOnTheIdAndTheScopeOnly) {
    const std::string machine = format::RunLockName("Vendor.App", true);
    EXPECT_EQ(machine.rfind("Global\\", 0), 0u);
    EXPECT_EQ(format::RunLockName("Vendor.App", false).rfind("Local\\", 0), 0u);
    EXPECT_EQ(format::RunLockName("vendor.app", true), machine);  // the id's case does not count
    EXPECT_NE(format::RunLockName("Vendor.App2", true), machine);
    const std::string odd = format::RunLockName("A\\B/C:*?\"<>| ünï", true);
    EXPECT_EQ(odd.find_first_of("/:*?\"<>| ", 7), std::string::npos);  // only the namespace's "\"
    EXPECT_EQ(odd.find('\\', 7), std::string::npos);
    EXPECT_EQ(odd.size(), machine.size());
}

}  // namespace
