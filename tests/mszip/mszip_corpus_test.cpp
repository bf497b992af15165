// The MSZIP cabinets of the shared corpus: the valid ones and the Split-*.CAB set extract as
// MANIFEST.tsv says, the damaged ones end with an error, in bounded time and in bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"

namespace {

using cabtest::ManifestEntry;
using cabtest::ReadManifest;

bool UsesMszip(const std::string& relative) { return cabtest::UsesFolderType(relative, 1); }

// Extracts the cabinet (and the set it starts) and compares every file with the manifest's
// entries of the cabinets whose names begin with `prefix`.
void ExpectAsManifestSays(const std::string& relative, const std::string& prefix,
                          const std::vector<ManifestEntry>& manifest) {
    extract::Options options;
    options.target = extract::Target::Memory;
    const extract::Report report = extract::ExtractSet(cabtest::SharedPath(relative), options);
    ASSERT_TRUE(report.ok()) << relative << ": " << report.errors.front();
    std::vector<ManifestEntry> expected;
    for (const auto& e : manifest)
        if (e.cabinet.rfind(prefix, 0) == 0 && e.sha256 != "continued") expected.push_back(e);
    ASSERT_EQ(report.files.size(), expected.size()) << relative;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.files[i].name, expected[i].name) << relative;
        EXPECT_EQ(report.files[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(cabtest::Sha256Hex(report.files[i].data), expected[i].sha256) << expected[i].name;
    }
}

TEST(MszipCorpus, ValidCabinetsExtractAsTheManifestSays) {
    const auto manifest = ReadManifest();
    ASSERT_FALSE(manifest.empty());
    std::vector<std::string> cabinets;
    for (const auto& e : manifest)
        if (e.cabinet.rfind("valid/", 0) == 0 &&
            (cabinets.empty() || cabinets.back() != e.cabinet) && UsesMszip("corpus/cab/" + e.cabinet))
            cabinets.push_back(e.cabinet);
    EXPECT_GE(cabinets.size(), 3u);  // mixed, mszip_lzx_qtm, normal_2files_2folders
    for (const auto& cabinet : cabinets) ExpectAsManifestSays("corpus/cab/" + cabinet, cabinet, manifest);
}

TEST(MszipCorpus, SplitSetExtractsAsTheManifestSays) {
    ASSERT_TRUE(UsesMszip("corpus/cab/sets/Split-1.CAB"));
    ExpectAsManifestSays("corpus/cab/sets/Split-1.CAB", "sets/Split-", ReadManifest());
}

TEST(MszipCorpus, DamagedCabinetsEndWithAnError) {
    for (const char* name : {"cve-2010-2800-mszip-infinite-loop.cab", "cve-2015-4470-mszip-over-read.cab",
                             "filename-read-violation-2.cab"}) {
        const std::string relative = std::string("corpus/cab/malformed/") + name;
        extract::Options options;
        options.target = extract::Target::Memory;
        const extract::Report report = extract::ExtractSet(cabtest::SharedPath(relative), options);
        EXPECT_FALSE(report.ok()) << name;
    }
}

}  // namespace
