#include "format/safe_name.h"

#include <gtest/gtest.h>

using format::NameProblem;

TEST(SafeName, RelativeAndPlainNames) {
    struct Case {
        const char* name;
        NameProblem relative;
        NameProblem plain;
    };
    const Case cases[] = {
        {"a.cab", NameProblem::None, NameProblem::None},
        {"..a", NameProblem::None, NameProblem::None},
        {"sub\\a.txt", NameProblem::None, NameProblem::NotPlain},
        {"sub/a.txt", NameProblem::None, NameProblem::NotPlain},
        {".\\a", NameProblem::None, NameProblem::NotPlain},
        {"", NameProblem::Empty, NameProblem::Empty},
        {".", NameProblem::Empty, NameProblem::Empty},
        {"\\x.cab", NameProblem::Absolute, NameProblem::Absolute},
        {"/etc/passwd", NameProblem::Absolute, NameProblem::Absolute},
        {"C:\\x.cab", NameProblem::DriveOrStream, NameProblem::DriveOrStream},
        {"C:x.cab", NameProblem::DriveOrStream, NameProblem::DriveOrStream},
        {"a.txt:stream", NameProblem::DriveOrStream, NameProblem::DriveOrStream},
        {"..", NameProblem::ClimbsOut, NameProblem::ClimbsOut},
        {"..\\x.cab", NameProblem::ClimbsOut, NameProblem::ClimbsOut},
        {"../x.cab", NameProblem::ClimbsOut, NameProblem::ClimbsOut},
        {"sub\\..\\..\\x.cab", NameProblem::ClimbsOut, NameProblem::ClimbsOut},
        {"a/..", NameProblem::ClimbsOut, NameProblem::ClimbsOut},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::CheckRelativeName(c.name), c.relative) << c.name;
        EXPECT_EQ(format::CheckPlainFileName(c.name), c.plain) << c.name;
    }
}

// Windows opens a device for these names in any folder, whatever follows the first dot, and
// drops a trailing dot or space: neither may name a file from a package or a cabinet.
TEST(SafeName, DevicesAndNamesWindowsWouldChange) {
    struct Case {
        const char* name;
        NameProblem relative;
    };
    const Case cases[] = {
        {"CON", NameProblem::DeviceName},
        {"con", NameProblem::DeviceName},
        {"nul.txt", NameProblem::DeviceName},
        {"NUL.tar.gz", NameProblem::DeviceName},
        {"Aux", NameProblem::DeviceName},
        {"prn.log", NameProblem::DeviceName},
        {"COM1", NameProblem::DeviceName},
        {"com9.dat", NameProblem::DeviceName},
        {"LPT1.cab", NameProblem::DeviceName},
        {"lpt5", NameProblem::DeviceName},
        {"COM\xB9", NameProblem::DeviceName},            // superscript one, code page 1252
        {"lpt\xC2\xB2.txt", NameProblem::DeviceName},    // superscript two, UTF-8
        {"COM\xB3", NameProblem::DeviceName},
        {"CONIN$", NameProblem::DeviceName},
        {"conout$.txt", NameProblem::DeviceName},
        {"nul .txt", NameProblem::DeviceName},           // spaces before the extension go
        {"docs\\CON\\readme.txt", NameProblem::DeviceName},
        {"docs/aux", NameProblem::DeviceName},
        {"name.", NameProblem::TrailingDotOrSpace},
        {"name ", NameProblem::TrailingDotOrSpace},
        {"folder.\\a.txt", NameProblem::TrailingDotOrSpace},
        {"folder \\a.txt", NameProblem::TrailingDotOrSpace},
        {"...", NameProblem::TrailingDotOrSpace},
        // Names that only look like devices are files.
        {"COM0", NameProblem::None},
        {"COM10", NameProblem::None},
        {"LPT", NameProblem::None},
        {"console.txt", NameProblem::None},
        {"nullable.h", NameProblem::None},
        {"auxiliary\\CONFIG.SYS", NameProblem::None},
        {"my.con", NameProblem::None},
        {"COM\xB4", NameProblem::None},                 // an acute accent is no digit
        {" leading space.txt", NameProblem::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::CheckRelativeName(c.name), c.relative) << c.name;
        EXPECT_EQ(format::CheckNameParts(c.name), c.relative) << c.name;
    }
    // The plain-name check (the next cabinet of a set, the launcher's payload) applies them too.
    EXPECT_EQ(format::CheckPlainFileName("LPT1.cab"), NameProblem::DeviceName);
    EXPECT_EQ(format::CheckPlainFileName("app2.cab."), NameProblem::TrailingDotOrSpace);
}

// A resolved destination is absolute: its drive passes, its parts are checked.
TEST(SafeName, PartsOfAnAbsolutePath) {
    EXPECT_EQ(format::CheckNameParts("C:\\Program Files\\App\\app.exe"), NameProblem::None);
    EXPECT_EQ(format::CheckNameParts("C:\\Program Files\\App\\nul"), NameProblem::DeviceName);
    EXPECT_EQ(format::CheckNameParts("C:\\App\\COM1.txt"), NameProblem::DeviceName);
    EXPECT_EQ(format::CheckNameParts("C:\\App.\\a.txt"), NameProblem::TrailingDotOrSpace);
    EXPECT_EQ(format::CheckNameParts("\\\\server\\share\\a.txt"), NameProblem::None);
    EXPECT_EQ(format::CheckNameParts("C:\\App\\.\\a.txt"), NameProblem::None);
}
