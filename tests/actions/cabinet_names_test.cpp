/*
 * Checks which stored cabinet names IsSafeCabinetName accepts as staying inside the work folder,
 * and how MessageForCabinetError and CabinetErrorText turn reader error codes into messages and
 * text.
 */
#include "install/actions/cabinet_names.h"

#include <gtest/gtest.h>

#include "cabinet/cabinet.h"

TEST(CabinetNames, NamesThatWouldLeaveTheWorkFolderAreRefused) {
    for (const char* name : {"a.txt", "sub\\a.txt", "sub/deeper/a.txt", "..a", ".\\a"})
        EXPECT_TRUE(IsSafeCabinetName(name)) << name;
    // Refused: empty, rooted or drive-qualified names (the drive-relative c:a.txt too), any part
    // that is exactly "..", and a colon naming a stream; "..a" and ".\a" above pass.
    for (const char* name : {"", "\\a.txt", "/etc/passwd", "C:\\a.txt", "c:a.txt", "..", "..\\a", "a\\..\\..\\b",
                             "a/../b", "sub\\..", "a.txt:stream"})
        EXPECT_FALSE(IsSafeCabinetName(name)) << name;
    // Names Windows would not take as written: a device, or a part ending in a dot or a space.
    for (const char* name : {"COM1", "sub\\nul.txt", "LPT1.cab", "a..", "a\\...\\b", "name "})
        EXPECT_FALSE(IsSafeCabinetName(name)) << name;
}

TEST(CabinetNames, ReaderErrorsMapToMessages) {
    using M = MessageCode;
    const std::optional<MessageCode> expected[] = {
        std::nullopt,        M::ExtractionFailed, M::ExtractionFailed, M::ExtractionFailed, M::ExtractionFailed,
        M::OutOfMemory,      M::ExtractionFailed, M::ExtractionFailed, M::ExtractionFailed, M::ExtractionFailed,
        M::ExtractionFailed, M::ReaderAborted,    std::nullopt};
    // Codes 0, 12 and -1 give no message, 5 gives OutOfMemory, 11 ReaderAborted, and the rest
    // ExtractionFailed.
    for (int code = 0; code <= 12; ++code) EXPECT_EQ(MessageForCabinetError(code), expected[code]) << code;
    EXPECT_EQ(MessageForCabinetError(-1), std::nullopt);
    // rfind with position 0 returning 0 means the text starts with that prefix.
    EXPECT_EQ(CabinetErrorText(CAB_ERR_CORRUPT).rfind("reader error 4: the cabinet is damaged", 0), 0u);
    EXPECT_EQ(CabinetErrorText(99), "reader error 99: unknown");
}
