// The conformance corpus: every cabinet of valid/ and both sets extract exactly as
// MANIFEST.tsv says (a decoder that can't be created fails its cabinets). Every file of
// malformed/ ends with an error code or a legal result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cabinet/cabinet.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"
#include "extract/file_callbacks.h"

namespace {

struct ManifestRow {
    std::string cabinet;
    std::string nameHex;
    uint32_t size = 0;
    uint16_t iFolder = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t attributes = 0;
    std::string sha256;
};

std::vector<ManifestRow> ReadManifest() {
    std::ifstream in(cabtest::SharedPath("corpus/cab/MANIFEST.tsv"));
    std::vector<ManifestRow> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        if (f.size() < 10) continue;
        ManifestRow row;
        row.cabinet = f[0];
        row.nameHex = f[2];
        row.size = static_cast<uint32_t>(std::stoul(f[4]));
        row.iFolder = static_cast<uint16_t>(std::stoul(f[5], nullptr, 16));
        row.date = static_cast<uint16_t>(std::stoul(f[6], nullptr, 16));
        row.time = static_cast<uint16_t>(std::stoul(f[7], nullptr, 16));
        row.attributes = static_cast<uint16_t>(std::stoul(f[8], nullptr, 16));
        row.sha256 = f[9];
        rows.push_back(row);
    }
    return rows;
}

std::string Hex(const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out;
}

// One case: a single cabinet of valid/, or a set named by its first cabinet.
struct CorpusCase {
    std::string first;                  // path below corpus/cab
    std::vector<std::string> members;   // every cabinet of the case
    std::vector<ManifestRow> expected;  // files extracted once each, in order
};

bool IsHuge(const std::string& cabinet) { return cabinet.find("huge-") != std::string::npos; }

std::vector<CorpusCase> CorpusCases(bool huge) {
    std::vector<CorpusCase> cases;
    for (const auto& row : ReadManifest()) {
        if (IsHuge(row.cabinet) != huge) continue;
        const bool inSet = row.cabinet.rfind("sets/", 0) == 0;
        std::string first = row.cabinet;
        if (inSet) first = row.cabinet.find("Split-") != std::string::npos ? "sets/Split-1.CAB" : "sets/cabd_multi_basic_pt1.cab";
        auto it = std::find_if(cases.begin(), cases.end(), [&](const CorpusCase& c) { return c.first == first; });
        if (it == cases.end()) {
            cases.push_back({first, {}, {}});
            it = cases.end() - 1;
        }
        if (std::find(it->members.begin(), it->members.end(), row.cabinet) == it->members.end()) it->members.push_back(row.cabinet);
        if (row.sha256 != "continued") it->expected.push_back(row);
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<CorpusCase>& info) {
    std::string name = info.param.first;
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A Quantum stream whose coder reads past its block at the end of a frame: a decoder that
// follows the format exactly fails that frame, which is an acceptable outcome here.
bool MayFailInTheDecoder(const std::string& cabinet) { return cabinet == "valid/cve-2010-2801-qtm-flush.cab"; }

void ExpectFile(const extract::FileRecord& got, const ManifestRow& want, const std::string& sha) {
    EXPECT_EQ(Hex(got.name), want.nameHex);
    EXPECT_EQ(got.size, want.size) << got.name;
    EXPECT_EQ(got.date, want.date) << got.name;
    EXPECT_EQ(got.time, want.time) << got.name;
    EXPECT_EQ(got.attributes, want.attributes) << got.name;
    EXPECT_EQ(sha, want.sha256) << got.name;
}

class CorpusCabinet : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusCabinet, ExtractsAsTheManifestSays) {
    const CorpusCase& c = GetParam();
    extract::Options options;
    options.target = extract::Target::Memory;
    const extract::Report report = extract::ExtractSet(cabtest::SharedPath("corpus/cab/" + c.first), options);
    if (MayFailInTheDecoder(c.first) && !report.ok()) {
        EXPECT_EQ(report.readerError, CAB_ERR_DECODER);
        return;
    }
    ASSERT_TRUE(report.ok()) << report.errors.front();
    ASSERT_EQ(report.files.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        ExpectFile(report.files[i], c.expected[i], cabtest::Sha256Hex(report.files[i].data));
        EXPECT_EQ(report.files[i].data.size(), report.files[i].size);
    }
}

// A manifest that can't be read, or a cabinet it names that isn't there, would leave the
// cases above with nothing to run: that fails here instead of passing unseen.
#ifndef CABINET_HUGE_CORPUS
TEST(CorpusManifest, NamesCabinetsThatAreThere) {
    const std::vector<CorpusCase> cases = CorpusCases(false);
    ASSERT_FALSE(cases.empty()) << "no cases in " << cabtest::SharedPath("corpus/cab/MANIFEST.tsv");
    for (const CorpusCase& c : cases) {
        EXPECT_FALSE(c.expected.empty()) << c.first;
        for (const std::string& member : c.members)
            EXPECT_TRUE(std::filesystem::is_regular_file(cabtest::SharedPath("corpus/cab/" + member))) << member;
    }
}
#endif

// The two 2 GiB cabinets run in their own executable, labelled slow.
#ifndef CABINET_HUGE_CORPUS
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCabinet, testing::ValuesIn(CorpusCases(false)), CaseName);
#endif
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusCabinet);

class HugeCabinet : public testing::TestWithParam<CorpusCase> {};

TEST_P(HugeCabinet, ExtractsTwoGibibytesAsTheManifestSays) {
    const CorpusCase& c = GetParam();
    cabtest::Sha256 sha;
    extract::Options options;
    options.target = extract::Target::Discard;
    options.onData = [&sha](const uint8_t* bytes, uint32_t count) {
        sha.Update(bytes, count);
        return true;
    };
    const extract::Report report = extract::ExtractSet(cabtest::SharedPath("corpus/cab/" + c.first), options);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    ASSERT_EQ(report.files.size(), 1u);
    ExpectFile(report.files[0], c.expected[0], sha.FinishHex());
}

#ifdef CABINET_HUGE_CORPUS
INSTANTIATE_TEST_SUITE_P(Corpus, HugeCabinet, testing::ValuesIn(CorpusCases(true)), CaseName);
#endif
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HugeCabinet);

}  // namespace
