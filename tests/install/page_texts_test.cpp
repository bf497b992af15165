/*
 * Tests ComposePageTexts, which fills each enabled wizard slot either from two RTF templates
 * fetched through PageTemplates and the package's strings, or from the next record of the
 * PageTexts block. FileTemplates serves the generated resource files, and TestPackage builds a
 * package whose slots all use built-in text. Each test turns slots on, picks built-in or custom
 * text, composes, and reads each slot back through TextOf. Records are pointed at inside the block
 * rather than copied, so the package must outlive the composed texts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "install/wizard/page_texts.h"

namespace {

// A file that cannot be opened yields an empty string, which the size assertions then catch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The generated resource files, as the program's resources carry them.
class FileTemplates : public PageTemplates {
public:
    // RTF is the welcome page's template and GENERAL serves the other built-in pages, as the tests
    // on slots 0 and 3 to 6 show.
    FileTemplates() {
        files_["RTF"] = ReadFile(VT_INSTALL_RESOURCE_DIR "/welcome.rtf");
        files_["GENERAL"] = ReadFile(VT_INSTALL_RESOURCE_DIR "/general.rtf");
    }
    // Refuses a name that was never loaded or that a test put in missing, so one template can be
    // made to fail.
    bool Template(const char* name, std::string_view& text) override {
        ++loads;
        auto it = files_.find(name);
        if (it == files_.end() || missing == name) return false;
        // The view ends at the file's zero byte, so the template handed over never includes it.
        text = std::string_view(it->second.c_str());  // up to the zero byte
        return true;
    }
    std::map<std::string, std::string> files_;
    std::string missing;
    int loads = 0;
};

// A package with every page off, standard texts, and readable strings.
struct TestPackage {
    SetupPackage package;
    // Every slot gets a heading, a body and built-in text, so a test only clears PageStandardText
    // on the slots it wants filled from records.
    TestPackage() {
        SetupStrings& s = package.strings;
        s.ApplicationName = "Demo App";
        s.WelcomeLine2 = "line2";
        s.WelcomeLine3 = "line3";
        s.WelcomeLine4 = "line4";
        s.WelcomeLine5 = "line5";
        s.WelcomeLine6 = "line6";
        for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
            s.PageHeading[slot] = "Heading";
            s.PageBody[slot] = "Body";
            package.settings.PageStandardText[slot] = 1;
        }
    }
    void Enable(std::initializer_list<int> slots) {
        for (int slot : slots) package.settings.PageEnabled[slot] = 1;
    }
    // Block 2 from records.
    void SetRecords(const std::vector<std::string>& records, uint32_t lengthBias = 0) {
        // Each record is a four-byte little-endian length followed by its bytes. lengthBias raises
        // only the last length: for {"first", "second"} with bias 1, the second record claims 7
        // bytes while 6 follow.
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < records.size(); ++i) {
            uint32_t length = static_cast<uint32_t>(records[i].size());
            if (i + 1 == records.size()) length += lengthBias;
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(length >> (8 * b)));
            bytes.insert(bytes.end(), records[i].begin(), records[i].end());
        }
        PackageBlock& block = package.blocks[PageTexts];
        block.length = static_cast<uint32_t>(bytes.size());
        block.data.reset(new uint8_t[bytes.size()]);
        std::memcpy(block.data.get(), bytes.data(), bytes.size());
    }
};

// A slot with no text reads as an empty string, which keeps a null pointer out of std::string.
std::string TextOf(const ComposedPageTexts& texts, int slot) {
    const PageText& t = texts.Slot(slot);
    return t.text ? std::string(t.text, t.length) : std::string();
}

TEST(PageTextTemplates, AreTheExactBytesTheProgramCarries) {
    const std::string welcome = ReadFile(VT_INSTALL_RESOURCE_DIR "/welcome.rtf");
    const std::string general = ReadFile(VT_INSTALL_RESOURCE_DIR "/general.rtf");
    ASSERT_EQ(welcome.size(), 307u);  // 306 bytes of text and the zero byte
    ASSERT_EQ(general.size(), 299u);  // 298 and the zero byte
    EXPECT_EQ(welcome.back(), '\0');
    EXPECT_EQ(general.back(), '\0');
    EXPECT_EQ(welcome.substr(0, 19), "{\\rtf1\\ansi\\deff0\\d");
    EXPECT_EQ(welcome.substr(welcome.size() - 4), "}\r\n" + std::string(1, '\0'));
    size_t placeholders = 0;
    for (size_t at = welcome.find("%s"); at != std::string::npos; at = welcome.find("%s", at + 1)) ++placeholders;
    // Seven places: the first six take ApplicationName and WelcomeLine2 to WelcomeLine6, and the
    // seventh is filled with nothing.
    EXPECT_EQ(placeholders, 7u);
    // The general template has two %t places: the heading, bold at size 22, then the body at size
    // 20.
    EXPECT_NE(general.find("\\b\\f0\\fs22 %t\\par\r\n\\cf0\\par\r\n\\cf2\\b0\\fs20 %t\\par\r\n"), std::string::npos);
    // Every line ends with CR LF.
    for (size_t at = welcome.find('\n'); at != std::string::npos; at = welcome.find('\n', at + 1))
        EXPECT_EQ(welcome[at - 1], '\r');
}

TEST(ComposePageTexts, WelcomeFillsSixLinesAndLeavesTheGreyLineEmpty) {
    TestPackage p;
    p.Enable({0});
    FileTemplates templates;
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    // c_str() drops the trailing zero, then each %s is replaced in turn, the last with an empty
    // string.
    std::string expected = templates.files_["RTF"].c_str();
    for (const char* s : {"Demo App", "line2", "line3", "line4", "line5", "line6", ""})
        expected.replace(expected.find("%s"), 2, s);
    EXPECT_EQ(TextOf(texts, 0), expected);
    EXPECT_NE(TextOf(texts, 0).find("\\fs22 Demo App\\cf2\\par"), std::string::npos);
    // \cf4\fs16 followed directly by \cf3 shows the seventh place was left empty.
    EXPECT_NE(TextOf(texts, 0).find("\\cf4\\fs16 \\cf3\\fs20\\par"), std::string::npos);
}

TEST(ComposePageTexts, GeneralPagesFormatTheBodyWithTheNameExceptTheFolderPage) {
    TestPackage p;
    p.Enable({1, 2, 3, 4, 5, 6});
    // Slot 3 keeps its body as written, so its %s stays. Slot 4 replaces only the first %s and
    // leaves "100%" and "%d" alone.
    p.package.strings.PageBody[3] = "Folder %s kept";
    p.package.strings.PageBody[4] = "Installing %s now, 100% done %d";
    p.package.strings.PageBody[6] = "No placeholder";
    FileTemplates templates;
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    EXPECT_NE(TextOf(texts, 3).find("\\fs20 Folder %s kept\\par"), std::string::npos);
    EXPECT_NE(TextOf(texts, 4).find("\\fs20 Installing Demo App now, 100% done %d\\par"), std::string::npos);
    EXPECT_NE(TextOf(texts, 6).find("\\fs22 Heading\\par"), std::string::npos);
    EXPECT_NE(TextOf(texts, 6).find("\\fs20 No placeholder\\par"), std::string::npos);
    // Both %t places are used up by heading and body, so none survives in the output.
    EXPECT_EQ(TextOf(texts, 4).find("%t"), std::string::npos);
    // Slots without a built-in text stay empty, the licence included.
    for (int slot : {1, 2, 5}) EXPECT_EQ(texts.Slot(slot).length, 0u) << slot;
}

// Records go only to slots that are enabled and use custom text, in slot order. Slot 3 is custom
// but off, so the second record goes to slot 5.
TEST(ComposePageTexts, RecordsGoToEnabledCustomSlotsInOrder) {
    TestPackage p;
    p.Enable({0, 1, 5});
    p.package.settings.PageStandardText[1] = 0;
    p.package.settings.PageStandardText[3] = 0;  // disabled: consumes no record
    p.package.settings.PageStandardText[5] = 0;
    p.SetRecords({"licence text", "{\\rtf1 after}"});
    FileTemplates templates;
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    EXPECT_EQ(TextOf(texts, 1), "licence text");
    EXPECT_EQ(TextOf(texts, 5), "{\\rtf1 after}");
    // The record is not copied: it points into the block.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(texts.Slot(1).text), p.package.blocks[PageTexts].data.get() + 4);
    // Slot 0 keeps its built-in welcome text while slots 1 and 5 take records.
    EXPECT_NE(TextOf(texts, 0).find("Demo App"), std::string::npos);
}

// With no PageTexts block, a custom slot still gets composed text carrying its heading, and the
// call succeeds.
TEST(ComposePageTexts, CustomSlotWithoutBlockTwoIsComposed) {
    TestPackage p;
    p.Enable({4});
    p.package.settings.PageStandardText[4] = 0;
    FileTemplates templates;
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    EXPECT_NE(TextOf(texts, 4).find("Heading"), std::string::npos);
}

TEST(ComposePageTexts, DamagedOrShortBlockTwoLeavesSlotsEmptyWithoutReadingPastIt) {
    FileTemplates templates;
    {
        TestPackage p;  // the last record claims more bytes than the block holds
        p.Enable({1, 2});
        p.package.settings.PageStandardText[1] = p.package.settings.PageStandardText[2] = 0;
        // The second record's length overshoots the block by one byte. Slot 2 stays null and empty
        // instead of reading past the end, and slot 1 keeps its valid record.
        p.SetRecords({"first", "second"}, 1);
        ComposedPageTexts texts;
        ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
        EXPECT_EQ(TextOf(texts, 1), "first");
        EXPECT_EQ(texts.Slot(2).length, 0u);
        EXPECT_EQ(texts.Slot(2).text, nullptr);
    }
    {
        TestPackage p;  // fewer records than slots, and a block too short for a length
        p.Enable({0, 1, 2});
        for (int slot : {0, 1, 2}) p.package.settings.PageStandardText[slot] = 0;
        // Two 0xFF bytes follow the only record, too few to hold a four-byte length, so slots 1
        // and 2 get nothing.
        p.SetRecords({"only"});
        PackageBlock& block = p.package.blocks[PageTexts];
        std::unique_ptr<uint8_t[]> longer(new uint8_t[block.length + 2]);
        std::memcpy(longer.get(), block.data.get(), block.length);
        longer[block.length] = 0xFF;
        longer[block.length + 1] = 0xFF;
        block.data = std::move(longer);
        block.length += 2;
        ComposedPageTexts texts;
        ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
        EXPECT_EQ(TextOf(texts, 0), "only");
        EXPECT_EQ(texts.Slot(1).length, 0u);
        EXPECT_EQ(texts.Slot(2).length, 0u);
    }
}

TEST(ComposePageTexts, LongStringsAreCutAtTheFixedBuffers) {
    TestPackage p;
    p.Enable({0, 4});
    const std::string huge(6000, 'w');
    p.package.strings.WelcomeLine3 = huge.c_str();
    const std::string body(700, 'b');
    p.package.strings.PageBody[4] = body.c_str();
    FileTemplates templates;
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    // The 6000-character line pushes the welcome text to exactly COMPOSED_TEXT_SIZE bytes and no
    // further.
    EXPECT_EQ(texts.Slot(0).length, COMPOSED_TEXT_SIZE);
    const std::string progress = TextOf(texts, 4);
    // The 700-character body keeps 483 characters before its \par; a 484th never appears.
    EXPECT_NE(progress.find(std::string(483, 'b') + "\\par"), std::string::npos);
    EXPECT_EQ(progress.find(std::string(484, 'b')), std::string::npos);
}

TEST(ComposePageTexts, MissingTemplateFails) {
    TestPackage p;
    p.Enable({0, 3});
    FileTemplates templates;
    templates.missing = "GENERAL";
    ComposedPageTexts texts;
    // One refused template fails the whole call, even though the welcome page's template loaded.
    EXPECT_FALSE(ComposePageTexts(p.package, templates, texts));
}

TEST(ComposePageTexts, PercentPairsInTheTemplateAndStringsAreKept) {
    TestPackage p;
    p.Enable({0});
    p.package.strings.WelcomeLine2 = "50%d off %s";
    FileTemplates templates;
    // Only %s places are filled. %x and the lone trailing % stay, and the inserted WelcomeLine2 is
    // not scanned again, so its own %d and %s are kept.
    templates.files_["RTF"] = std::string("A %s|%x|%s|%") + '\0';
    ComposedPageTexts texts;
    ASSERT_TRUE(ComposePageTexts(p.package, templates, texts));
    EXPECT_EQ(TextOf(texts, 0), "A Demo App|%x|50%d off %s|%");
}

}  // namespace

namespace {

// A UTF-8 package's strings go into the built-in RTF templates with \uN? escapes beyond
// ASCII, so that the page shows them whatever the code page; a code-page package's strings go
// as they are (as they always did).
TEST(PageTexts, StringsOfAUtf8PackageAreEscapedInTheRtf) {
    FileTemplates templates;
    TestPackage test;
    test.Enable({SLOT_WELCOME, SLOT_FOLDER});
    test.package.strings.ApplicationName = "Caf\xc3\xa9 \xd0\x9f \xe6\x97\xa5 \xf0\x9f\x98\x80";
    test.package.strings.PageHeading[SLOT_FOLDER] = "\xce\xa6\xce\xac\xce\xba\xce\xb5\xce\xbb\xce\xbf\xcf\x82";
    // The same package is composed twice with only utf8Text differing, so any difference in output
    // comes from that flag.
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "code page");
        test.package.utf8Text = utf8;
        ComposedPageTexts texts;
        ASSERT_TRUE(ComposePageTexts(test.package, templates, texts));
        const std::string welcome = TextOf(texts, SLOT_WELCOME), folder = TextOf(texts, SLOT_FOLDER);
        if (utf8) {
            EXPECT_NE(welcome.find("Caf\\u233? \\u1055? \\u26085? \\u-10179?\\u-8704?"), std::string::npos) << welcome;
            EXPECT_NE(folder.find("\\u934?\\u940?\\u954?\\u949?\\u955?\\u959?\\u962?"), std::string::npos) << folder;
            // In UTF-8 mode every output byte is below 0x80, so no multibyte sequence reaches the
            // RTF.
            for (const char c : welcome + folder) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
        } else {
            // In code-page mode the string's bytes go in unchanged.
            EXPECT_NE(welcome.find(test.package.strings.ApplicationName), std::string::npos);
            EXPECT_NE(folder.find(test.package.strings.PageHeading[SLOT_FOLDER]), std::string::npos);
        }
    }
}

}  // namespace
