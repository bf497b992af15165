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
