// The languages a setup speaks: the built-in tables against the English reference, a vendor's
// language file, a project's choice of languages and its own texts, and the package switched
// to a language by the setup program's own reading of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "builder/language_table.h"
#include "builder/package_writer.h"
#include "builder/setup_derive.h"
#include "builder/setup_project.h"
#include "builder/setup_texts.h"
#include "builder/text_util.h"
#include "format/language_records.h"
#include "format/package_records.h"
#include "format/uninstall_records.h"
#include "install/core/package_language.h"
#include "install/core/setup_package.h"
#include "tests/builder/project_folder.h"

namespace fs = std::filesystem;
using namespace builder;

namespace {

// A folder of its own per test and process, with the application's one file.
class ProjectFolder : public builder_tests::ProjectFolder {
public:
    // Passes "languages" as the kind, so each test gets vt_languages_<name>_<pid> under the
    // temporary folder. The base class empties that folder on construction and removes it on
    // destruction, so every test name here must differ.
    explicit ProjectFolder(const std::string& name) : builder_tests::ProjectFolder("languages", name) {
        // FILES and the Launch setting both name app.exe, so the file must exist in the folder
        // before any project is parsed.
        Write("app.exe", "MZ program");
    }
};

const std::string HEAD = "[Setup]\nName = Notes\nVersion = 1.0\n";
const std::string FILES = "[Files]\nFile = app.exe\n";

// A failed load is only an EXPECT here. The calling test goes on with whatever languages were
// filled before the failure.
std::vector<Language> BuiltIns() {
    std::vector<Language> languages;
    std::string error;
    EXPECT_TRUE(BuiltInLanguages(languages, error)) << error;
    return languages;
}

// All record bytes are copied into the caller's vector before any span is taken. Taking spans
// while emplace_back could still reallocate would leave them pointing at moved strings. Because
// the caller owns the vector, the bytes stay alive after this returns, together with the languages
// read from them.
std::vector<format::LanguageTexts> PackageLanguages(const PackageDescription& d, std::vector<std::string>& bytes) {
    format::ExtensionRecords records;
    for (const auto& [tag, record] : d.Records)
        if (tag == format::PACKAGE_RECORD_LANGUAGE) bytes.emplace_back(record.begin(), record.end());
    for (const std::string& b : bytes) records.Add(format::PACKAGE_RECORD_LANGUAGE, std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    std::vector<format::LanguageTexts> languages;
    EXPECT_TRUE(format::ReadLanguageRecords(records, format::PACKAGE_RECORD_LANGUAGE, languages));
    return languages;
}

// English must come first, and every code must be a language code that is unique regardless of
// case. Every id must be unique with a nonzero primary language. Each other language must come
// from its built-in file and hold every setup text with the English placeholders.
TEST(BuiltInLanguages, EveryLanguageHasEveryTextWithTheReferencesPlaceholders) {
    const std::vector<Language> languages = BuiltIns();
    ASSERT_GE(languages.size(), 16u) << "English and the fifteen built-in files";
    EXPECT_EQ(languages.front().code, "en");
    std::set<std::string> codes;
    std::set<format::LanguageId> ids;
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        EXPECT_TRUE(IsLanguageCode(language.code));
        // Codes are lowercased before the set check, so "EN" and "en" count as the same code
        // listed twice.
        EXPECT_TRUE(codes.insert(ToLowerAscii(language.code)).second) << "code twice";
        EXPECT_TRUE(ids.insert(language.id).second) << "LanguageId twice";
        EXPECT_NE(format::PrimaryLanguageOf(language.id), 0);
        EXPECT_FALSE(language.name.empty());
        // English is the reference the other languages are measured against, so it is not compared
        // with itself.
        if (language.code == "en") continue;
        EXPECT_EQ(language.source, "built-in " + language.code + ".txt");
        for (const SetupText& text : SetupTexts()) {
            const auto it = language.texts.find(std::string(text.name));
            if (it == language.texts.end()) {
                ADD_FAILURE() << text.name << " is missing";
                continue;
            }
            // An empty problem string means the placeholders agree. Otherwise the string describes
            // the mismatch.
            EXPECT_EQ(PlaceholderProblem(text.text, it->second), "") << text.name << " = " << it->second;
            // Empty only where English is (the welcome page's spare lines).
            EXPECT_EQ(it->second.empty(), text.text.empty()) << text.name;
        }
    }
}

TEST(LanguageFile, AVendorsFileReadsAndItsFaultsNameTheLine) {
    Language language;
    ProjectErrors errors;
    // The key "welcometitle" is read back below as WelcomeTitle, so text names are matched
    // regardless of case and stored under the reference spelling. Likewise, the id 0x008F comes
    // back as the number 0x8F.
    ASSERT_TRUE(ParseLanguageFile("\xEF\xBB\xBF# Esperanto\n[Language]\nCode = eo\nName = Esperanto\nLanguageId = 0x008F\n"
                                  "[Texts]\nFinishBody = %s estas instalita.\nwelcometitle = Bonvenon\n",
                                  "eo.txt", language, errors))
        << errors.Text();
    EXPECT_EQ(language.code, "eo");
    EXPECT_EQ(language.id, 0x8F);
    EXPECT_EQ(language.texts.at("FinishBody"), "%s estas instalita.");
    EXPECT_EQ(language.texts.at("WelcomeTitle"), "Bonvenon");

    const std::string header = "[Language]\nCode = eo\nName = Esperanto\nLanguageId = 0x008F\n[Texts]\n";
    // The LaunchCheckbox row is "{app} " (6 bytes) plus 120 x's, which makes 126 bytes against the
    // limit of 99. The rows for a missing Name carry no line number because the fault belongs to
    // the whole section.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {header + "FinishBody = estas instalita.\n", "x.txt:6: FinishBody: 0 \"%s\" where the English text has 1"},
        {header + "FinishBody = %s %s\n", "x.txt:6: FinishBody: 2 \"%s\""},
        {header + "UninstallTitle = Malinstalilo\n", "x.txt:6: UninstallTitle: \"{app}\" is missing"},
        {header + "WelcomeTitle = {app}\n", "x.txt:6: WelcomeTitle: \"{app}\" where the English text has none"},
        {header + "WelcomTitle = Bonvenon\n", "x.txt:6: WelcomTitle: unknown text (did you mean WelcomeTitle?)"},
        {header + "WelcomeTitle = A\nWelcomeTitle = B\n", "x.txt:7: WelcomeTitle: set twice (first on line 6)"},
        {header + "LaunchCheckbox = {app} " + std::string(120, 'x') + "\n", "x.txt:6: LaunchCheckbox: the text is 126 bytes long; at most 99 fit"},
        {"[Language]\nCode = e o\nName = E\nLanguageId = 0x08F\n", "x.txt:2: Code: expected a language code"},
        {"[Language]\nCode = eo\nName = E\nLanguageId = 0x0400\n", "x.txt:4: LanguageId: expected a Windows language id"},
        {"[Language]\nCode = eo\nName = E\nLanguageId = 70000\n", "x.txt:4: LanguageId: expected a Windows language id"},
        {"[Language]\nCode = eo\nLanguageId = 143\n", "x.txt: [Language] needs Name"},
        {"WelcomeTitle = A\n", "x.txt:1: WelcomeTitle: a setting before [Language]"},
        {"[Sprache]\n", "x.txt:1: expected [Language] or [Texts]"},
    };
    for (const auto& c : cases) {
        ProjectErrors found;
        // The same language object is reused for every case. Only the refusal and the message are
        // checked, not what a failed parse left in it.
        EXPECT_FALSE(ParseLanguageFile(c.text, "x.txt", language, found)) << c.text;
        EXPECT_NE(found.Text().find(c.error), std::string::npos) << c.text << "\n" << found.Text();
    }
}

// de comes first, so the package's own strings are German. [Texts] overrides English, [Texts.de]
// uses {app}, and the section name [Texts.JA] must still match the language ja.
TEST(ProjectLanguages, ChosenLanguagesInOrderTheFirstInTheStringsAndTheAddRemoveEntry) {
    ProjectFolder folder("chosen");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject(HEAD + "Languages = de, en, ja\n[Pages]\nLanguage = yes\n" + FILES +
                                      "[Texts]\nFinishTitle = All done\n[Texts.de]\nFinishTitle = Fertig mit {app}\n"
                                      "[Texts.JA]\nFinishTitle = 完了\n",
                                  folder.Project(), project, error))
        << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    const PackageDescription& d = derived.package;
    const std::vector<Language> builtIns = BuiltIns();
    const auto german = std::find_if(builtIns.begin(), builtIns.end(), [](const Language& l) { return l.code == "de"; });
    ASSERT_NE(german, builtIns.end());
    // The package's own strings are the first language's.
    EXPECT_EQ(d.PageTitle[format::SLOT_FOLDER], german->texts.at("FolderTitle"));
    // The {app} in the de override is replaced by the project's Name, Notes.
    EXPECT_EQ(d.PageTitle[format::SLOT_COMPLETE], "Fertig mit Notes");

    std::vector<std::string> bytes;
    const auto languages = PackageLanguages(d, bytes);
    // There is one record per listed language, in the order of the Languages line.
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0].code, "de");
    EXPECT_EQ(languages[0].id, 0x0407);
    EXPECT_EQ(languages[1].code, "en");
    EXPECT_EQ(languages[1].Find("FinishTitle"), "All done");
    EXPECT_EQ(languages[1].Find("UninstallTitle"), std::nullopt) << "the uninstaller's texts go into its own block";
    EXPECT_EQ(languages[2].Find("FinishTitle"), "完了");
    // A text the project does not override falls back to the built-in text of that same language,
    // not to English.
    EXPECT_EQ(languages[2].Find("LicenseAccept"), std::optional<std::string_view>(
                                                       std::find_if(builtIns.begin(), builtIns.end(), [](const Language& l) {
                                                           return l.code == "ja";
                                                       })->texts.at("LicenseAccept")));
    bool page = false;
    // The project turns on the language page, so the package must carry the record for that page.
    for (const auto& [tag, record] : d.Records) page = page || tag == format::PACKAGE_RECORD_LANGUAGE_PAGE;
    EXPECT_TRUE(page);

    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Notes";
    const std::string registry(d.blocks[format::RegistryText].begin(), d.blocks[format::RegistryText].end());
    // 1031 is 0x0407, the first language's id, written as a DWORD named Language under the
    // application's uninstall key.
    EXPECT_NE(registry.find("|" + key + ";Language;1031;DWORD|"), std::string::npos) << registry;

    // The uninstaller's block: every language's five texts and where the language is recorded.
    format::ExtensionRecords records;
    // The uninstaller's records form a separate area with its own language tag. They are parsed
    // the same way as the package's records.
    ASSERT_EQ(format::ReadExtensionRecords(derived.uninstallRecords, records), format::ExtensionProblem::None);
    std::vector<format::LanguageTexts> uninstallLanguages;
    ASSERT_TRUE(format::ReadLanguageRecords(records, format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE, uninstallLanguages));
    ASSERT_EQ(uninstallLanguages.size(), 3u);
    // The English text has {app}, which the project's Name turns into Notes.
    EXPECT_EQ(uninstallLanguages[1].Find("UninstallTitle"), "Notes Uninstall");
    EXPECT_EQ(uninstallLanguages[0].texts.size(), 5u);
    // The uninstaller must be told the same uninstall key the registry text writes the language
    // under.
    const auto recordedKey = records.Find(format::uninstaller_block::UNINSTALL_RECORD_LANGUAGE_KEY);
    ASSERT_TRUE(recordedKey);
    EXPECT_EQ(std::string(recordedKey->begin(), recordedKey->end()), key);
}

// With no Languages line, every built-in language goes in, and the vendor's file is added after
// them.
TEST(ProjectLanguages, AllBuiltInLanguagesByDefaultAndAVendorsOwnFile) {
    ProjectFolder folder("vendor");
    folder.Write("eo.txt", "[Language]\nCode = eo\nName = Esperanto\nLanguageId = 0x008F\n[Texts]\nWelcomeTitle = Bonvenon\n");
    SetupProject project;
    std::string error;
    ASSERT_TRUE(ParseSetupProject(HEAD + "LanguageFiles = eo.txt\n" + FILES, folder.Project(), project, error)) << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    std::vector<std::string> bytes;
    const auto languages = PackageLanguages(derived.package, bytes);
    // The vendor's file adds one language to the built-in ones.
    ASSERT_EQ(languages.size(), BuiltIns().size() + 1);
    EXPECT_EQ(languages.front().code, "en");
    EXPECT_EQ(languages.back().code, "eo");
    EXPECT_EQ(languages.back().Find("WelcomeTitle"), "Bonvenon");
    EXPECT_EQ(languages.back().Find("FolderTitle"), "Choose the Folder") << "a text the file leaves out is English";
    // English is still first, so the package's own page titles stay English.
    EXPECT_EQ(derived.package.PageTitle[format::SLOT_WELCOME], "Welcome");
}

TEST(ProjectLanguages, FaultsNameTheLineAndTheLanguage) {
    ProjectFolder folder("faults");
    const struct {
        std::string project;
        std::string error;
    } cases[] = {
        {HEAD + "Languages = en, xx\n" + FILES, "app.setup:4: Languages: unknown language xx (known: en, "},
        {HEAD + "Languages = en, de, EN\n" + FILES, "app.setup:4: Languages: the language EN is listed twice"},
        {HEAD + "Languages = en\n" + FILES + "[Texts.fr]\nWelcomeTitle = Bienvenue\n",
         "app.setup:7: [Texts.fr]: the setup does not speak this language"},
        {HEAD + "Languages = de\n" + FILES + "[Texts]\nWelcomeTitle = Hi\n", "[Texts] holds English texts"},
        {"[Setup]\nName = " + std::string(50, 'N') + "\nVersion = 1\nLanguages = en, de\n" + FILES +
             "[Texts.de]\nLaunchCheckbox = {app} " + std::string(60, 'x') + "\n",
         "the de text LaunchCheckbox is 111 bytes of UTF-8 long; at most 99 fit"},
        {HEAD + "LanguageFiles = missing.txt\n" + FILES, "app.setup:4: LanguageFiles: can't read the language file"},
        {HEAD + "Languages = en,, de\n" + FILES, "app.setup:4: Languages: expected a list separated by commas"},
    };
    for (const auto& c : cases) {
        SetupProject project;
        std::string error;
        DerivedSetup derived;
        // The && means DeriveSetup runs only on a project that parsed. Either way, error holds the
        // message from whichever step failed.
        const bool ok = ParseSetupProject(c.project, folder.Project(), project, error) && DeriveSetup(project, 0, derived, error);
        EXPECT_FALSE(ok) << c.project;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.project << "\n" << error;
    }
}

// The setup program's side: the package switched to a language has every text of it in the
// string table's places, the launch check box's field, the Add/Remove Programs value, and the
// texts without a place by name.
TEST(PackageLanguage, ApplyingALanguagePutsEveryTextWhereTheSetupReadsIt) {
    ProjectFolder folder("apply");
    SetupProject project;
    std::string error;
    // Launch gives the package a launch check box caption, which then has to change with the
    // language.
    ASSERT_TRUE(ParseSetupProject(HEAD + "Languages = en, ru, ja\nLaunch = app.exe\n" + FILES, folder.Project(), project, error)) << error;
    DerivedSetup derived;
    ASSERT_TRUE(DeriveSetup(project, 0, derived, error)) << error;
    // The same single cabinet name is given here and in packageIn, so the two packages can differ
    // only by language.
    derived.package.CabinetNames = {"app1.cab"};
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteSetupPackage(derived.package, file, error)) << error;

    // What each language's package holds, as the build tool makes it when that language comes first.
    const auto packageIn = [&](const std::string& first) {
        SetupProject alone;
        std::string e;
        EXPECT_TRUE(ParseSetupProject(HEAD + "Languages = " + first + "\nLaunch = app.exe\n" + FILES, folder.Project(), alone, e));
        DerivedSetup d;
        EXPECT_TRUE(DeriveSetup(alone, 0, d, e)) << e;
        d.package.CabinetNames = {"app1.cab"};
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(WriteSetupPackage(d.package, bytes, e));
        SetupPackage package;
        EXPECT_TRUE(ParseSetupPackage(bytes, package));
        return package;
    };

    SetupPackage package;
    ASSERT_TRUE(ParseSetupPackage(file, package));
    std::vector<format::LanguageTexts> languages;
    ASSERT_TRUE(ReadPackageLanguages(package, languages));
    ASSERT_EQ(languages.size(), 3u);
    // The languages are switched ja, then ru, then en. Each switch must therefore replace the
    // texts a previous switch left, not only those the package was built with.
    for (const std::size_t index : {std::size_t{2}, std::size_t{1}, std::size_t{0}}) {
        const std::string code = index == 2 ? "ja" : index == 1 ? "ru" : "en";
        SCOPED_TRACE(code);
        ASSERT_TRUE(ApplyPackageLanguage(package, index));
        const SetupPackage expected = packageIn(code);
        EXPECT_EQ(package.languageCode, code);
        // Every string of the table, the texts and the lists alike, as the build tool writes them.
        uint32_t end = 0, expectedEnd = 0;
        // Both walks give where their string table ends. The compared bytes stop there on each
        // side.
        ASSERT_TRUE(format::WalkSetupStrings(package, &end));
        SetupPackage copy = packageIn(code);
        ASSERT_TRUE(format::WalkSetupStrings(copy, &expectedEnd));
        EXPECT_EQ(std::string(package.text.get(), end), std::string(expected.text.get(), expectedEnd));
        EXPECT_STREQ(package.settings.LaunchCheckboxCaption, expected.settings.LaunchCheckboxCaption);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(package.blocks[format::RegistryText].data.get()),
                              package.blocks[format::RegistryText].length),
                  std::string(reinterpret_cast<const char*>(expected.blocks[format::RegistryText].data.get()),
                              expected.blocks[format::RegistryText].length));
        EXPECT_EQ(package.messages[0].caption, std::string_view(expected.messages[0].caption));
        // The records stay (the choice can be made again); the texts without a place are by name.
        ASSERT_TRUE(ReadPackageLanguages(package, languages));
        ASSERT_EQ(languages.size(), 3u);
        // The "?" fallback would fail the match if the switch had left NextButton out of the named
        // texts.
        EXPECT_EQ(NamedText(package, "NextButton", "?"), std::string(*languages[index].Find("NextButton")));
    }
}

TEST(PackageLanguage, TheRunsLanguageByLangThenTheUsersInterfaceLanguageThenTheFirst) {
    // The records are en, pt-BR, zh-TW and zh-CN, each with no texts, so indexes 0 to 3 follow
    // this order.
    const std::string records[] = {
        format::LanguageRecord("en", "English", 0x0409, {}), format::LanguageRecord("pt-BR", "Português", 0x0416, {}),
        format::LanguageRecord("zh-TW", "繁體中文", 0x0404, {}), format::LanguageRecord("zh-CN", "简体中文", 0x0804, {})};
    format::ExtensionRecords area;
    for (const std::string& r : records)
        area.Add(format::PACKAGE_RECORD_LANGUAGE, std::span(reinterpret_cast<const uint8_t*>(r.data()), r.size()));
    std::vector<format::LanguageTexts> languages;
    ASSERT_TRUE(format::ReadLanguageRecords(area, format::PACKAGE_RECORD_LANGUAGE, languages));
    const struct {
        std::string code;
        format::LanguageId user;
        std::size_t chosen;
        bool unknown;
    } cases[] = {
        {"", 0x0416, 1, false},   // exactly the user's
        {"", 0x0816, 1, false},   // Portuguese (Portugal): the same primary language
        {"", 0x0C04, 2, false},   // Chinese (Hong Kong): no exact match, the first Chinese
        {"", 0x0804, 3, false},
        {"", 0x0407, 0, false},   // German: none, the first
        {"ZH-cn", 0x0407, 3, false},
        {"xx", 0x0416, 1, true},  // a code the setup lacks: as without /LANG
    };
    for (const auto& c : cases) {
        bool unknown = false;
        // A code given with /LANG wins over the user's id and is matched regardless of case. An
        // unknown code sets the flag and falls back to the id choice.
        EXPECT_EQ(ChooseRunLanguage(languages, LanguageRequest{c.code, c.user}, unknown), c.chosen) << c.code << " " << c.user;
        EXPECT_EQ(unknown, c.unknown);
    }
}

TEST(PackageLanguage, DamagedLanguageRecordsAreRefused) {
    // The damaged records include one with no id, an id that is not decimal, a name without a
    // text, an empty code, and an id of 70000, which does not fit in 16 bits.
    const std::string damaged[] = {std::string("en\0English\0", 11), std::string("en\0English\0x409\0", 16),
                                   std::string("en\0English\0" "1033\0OnlyAName\0", 26), std::string("\0E\0" "1033\0", 8),
                                   std::string("en\0E\0" "70000\0", 12)};
    for (const std::string& bytes : damaged) {
        format::ExtensionRecords area;
        area.Add(format::PACKAGE_RECORD_LANGUAGE, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        std::vector<format::LanguageTexts> languages;
        EXPECT_FALSE(format::ReadLanguageRecords(area, format::PACKAGE_RECORD_LANGUAGE, languages)) << bytes;
        // A refusal must leave no languages behind, not a partial list read before the damage was
        // found.
        EXPECT_TRUE(languages.empty());
    }
}

}  // namespace
