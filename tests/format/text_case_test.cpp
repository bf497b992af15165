// The one case rule of names (format/text_case.h) and the UTF-8 helpers it stands on.
#include "format/text_case.h"

#include <gtest/gtest.h>

#include <string>

#include "format/utf8.h"

namespace {

// One fold row: FoldCase(lower) must give upper, and upper must map to itself.
struct FoldCase {
    char32_t lower;
    char32_t upper;  // what the rule makes of lower (lower itself: not folded)
    const char* what;
};

// The rows mix letters that fold, letters with no one-to-one upper case, non-letters and scripts
// without case, so the rule is checked in both directions.
const FoldCase FOLDS[] = {
    {U'a', U'A', "ASCII"},
    {U'z', U'Z', "ASCII, last"},
    {U'1', U'1', "a digit stays"},
    {U'\u00e9', U'\u00c9', "Latin-1 e acute"},
    {U'\u00fe', U'\u00de', "Latin-1 thorn"},
    {U'\u00f7', U'\u00f7', "division sign is no letter"},
    {U'\u00df', U'\u00df', "sharp s has no one-to-one upper case"},
    {U'\u00ff', U'\u0178', "y diaeresis"},
    {U'\u0105', U'\u0104', "Latin Extended-A, upper even: a ogonek"},
    {U'\u0142', U'\u0141', "Latin Extended-A, upper odd: l stroke"},
    {U'\u017c', U'\u017b', "z dot above"},
    {U'\u0131', U'\u0131', "dotless i is a language's choice"},
    {U'\u03b1', U'\u0391', "Greek alpha"},
    {U'\u03c2', U'\u03a3', "Greek final sigma"},
    {U'\u03c9', U'\u03a9', "Greek omega"},
    {U'\u03ac', U'\u0386', "Greek alpha with tonos"},
    {U'\u03ce', U'\u038f', "Greek omega with tonos"},
    {U'\u0430', U'\u0410', "Cyrillic a"},
    {U'\u044f', U'\u042f', "Cyrillic ya"},
    {U'\u0451', U'\u0401', "Cyrillic yo"},
    {U'\u0457', U'\u0407', "Ukrainian yi"},
    {U'\u0491', U'\u0490', "Ukrainian ghe with upturn"},
    {U'\u04cf', U'\u04c0', "Cyrillic palochka"},
    {U'\u0561', U'\u0531', "Armenian ayb"},
    {U'\u0586', U'\u0556', "Armenian feh"},
    {U'\u65e5', U'\u65e5', "CJK has no case"},
    {U'\u3042', U'\u3042', "Hiragana has no case"},
    {U'\u0410', U'\u0410', "an upper-case letter stays"},
};

TEST(TextCase, FoldsTheLettersOfTheRuleOneToOne) {
    for (const FoldCase& c : FOLDS) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format::FoldCase(c.lower), c.upper);
        EXPECT_EQ(format::FoldCase(c.upper), c.upper);  // upper case is a fixed point
    }
}

struct EqualCase {
    std::string a, b;
    bool equal;
    const char* what;
};

// EqualsIgnoringCase and comparing FoldedCase results must agree on every row, so the two ways of
// comparing names cannot drift apart. Single bytes that are not valid UTF-8 are compared as they
// stand, with only ASCII letters folded.
TEST(TextCase, NamesCompareWithoutCaseAsWindowsFoldsThem) {
    const EqualCase cases[] = {
        {"README.txt", "readme.TXT", true, "ASCII"},
        {"caf\xc3\xa9.txt", "CAF\xc3\x89.TXT", true, "Latin-1"},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbf\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2", true,
         "Cyrillic"},
        {"\xce\xb5\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1", "\xce\x95\xce\x9b\xce\x9b\xce\x86\xce\x94\xce\x91", true,
         "Greek with tonos"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", true, "CJK as it is"},
        {"\xe6\x97\xa5", "\xe6\x9c\xac", false, "different CJK"},
        {"stra\xc3\x9f" "e", "STRASSE", false, "no one-to-many folding"},
        {"caf\xc3\xa9", "cafe", false, "accents count"},
        {"a", "ab", false, "lengths"},
        {"Caf\xe9", "CAF\xc9", false, "code-page bytes compare as they are"},
        {"Caf\xe9", "caf\xe9", true, "code-page bytes with ASCII letters folded"},
    };
    for (const EqualCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format::EqualsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(format::FoldedCase(c.a) == format::FoldedCase(c.b), c.equal);
    }
    // Checks FoldedCase's output directly on text that mixes several scripts and ASCII
    // punctuation.
    EXPECT_EQ(format::FoldedCase("caf\xc3\xa9-\xd0\xb4\xce\xb1"), "CAF\xc3\x89-\xd0\x94\xce\x91");
}

// The result is the offset where the bad sequence begins, not where the fault inside it lies. The
// cut-short three-byte sequence after "ok" reports 2, and the surrogate after "a" reports 1.
TEST(Utf8, FindsTheFirstByteThatIsNotWellFormed) {
    const struct {
        std::string text;
        std::size_t bad;  // npos: well-formed
        const char* what;
    } cases[] = {
        {"plain", std::string::npos, "ASCII"},
        {"\xd0\x9f\xe6\x97\xa5\xf0\x9f\x98\x80", std::string::npos, "two, three and four bytes"},
        {"ab\xe9z", 2, "a Latin-1 byte"},
        {"\xc0\xaf", 0, "overlong"},
        {"a\xed\xa0\x80", 1, "a surrogate"},
        {"\xf4\x90\x80\x80", 0, "beyond U+10FFFF"},
        {"ok\xe6\x97", 2, "cut short"},
        {"\x80", 0, "a lone continuation byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format::FindInvalidUtf8(c.text), c.bad);
    }
    std::string out;
    // One code point each of the one-, two-, three- and four-byte UTF-8 forms.
    for (const char32_t c : {U'A', U'\u00e9', U'\u65e5', U'\U0001F600'}) format::AppendUtf8(out, c);
    EXPECT_EQ(out, "A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
}

}  // namespace
