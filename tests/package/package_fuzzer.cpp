// Any bytes through the package reader and its string walk. A package that loads must describe
// itself completely, with every list inside the text, and write back to a package that loads
// to the same description.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "builder/package_writer.h"
#include "install/core/setup_package.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Inside(const SetupPackage& p, const char* s) {
    return s >= p.text.get() && s <= p.text.get() + p.textLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetupPackage package;
    if (!ParseSetupPackage(std::span<const uint8_t>(data, size), package)) return 0;
    const SetupStrings& s = package.strings;
    for (const char* name : {s.InstallFileList, s.ApplicationName, s.BrowseTitle, s.RestartLaterCaption,
                             s.GroupItems, s.StartupShortcuts, s.SelfRegisterList, s.CabinetNames})
        Check(Inside(package, name));
    for (const auto& row : package.messages) Check(Inside(package, row.caption) && Inside(package, row.text));

    const builder::PackageDescription description = builder::DescribeSetupPackage(package);
    std::vector<uint8_t> again;
    std::string error;
    Check(builder::WriteSetupPackage(description, again, error));
    SetupPackage reloaded;
    Check(ParseSetupPackage(again, reloaded));
    const builder::PackageDescription second = builder::DescribeSetupPackage(reloaded);
    std::vector<uint8_t> third;
    Check(builder::WriteSetupPackage(second, third, error));
    Check(third == again);
    return 0;
}
