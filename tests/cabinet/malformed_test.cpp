// Every file of the corpus's malformed/ folder ends with an error code (or, for the few
// that are legal, with success) and never crashes, hangs or reads outside a buffer (this
// test runs under AddressSanitizer and UndefinedBehaviorSanitizer in the native build).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cabinet/cabinet.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"
#include "extract/file_callbacks.h"

namespace {

std::vector<std::string> MalformedFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(cabtest::SharedPath("corpus/cab/malformed"), ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The outcome that the format gives for the cases whose damage lies in the container.
const std::map<std::string, int> EXPECTED = {
    {"bad_signature.cab", CAB_ERR_SIGNATURE},
    {"bad_nofiles.cab", CAB_ERR_NONE},  // a cabinet without files is legal
    {"bad_folderindex.cab", CAB_ERR_CORRUPT},
    {"partial_shortheader.cab", CAB_ERR_SIGNATURE},
    {"partial_shortextheader.cab", CAB_ERR_SIGNATURE},
    {"partial_nofolder.cab", CAB_ERR_CORRUPT},
    {"partial_shortfolder.cab", CAB_ERR_CORRUPT},
    {"partial_nofiles.cab", CAB_ERR_CORRUPT},
    {"partial_shortfile1.cab", CAB_ERR_CORRUPT},
    {"partial_shortfile2.cab", CAB_ERR_CORRUPT},
    {"partial_str_nopname.cab", CAB_ERR_CORRUPT},
    {"partial_str_shortpname.cab", CAB_ERR_CORRUPT},
    {"partial_str_nofname.cab", CAB_ERR_CORRUPT},
    {"partial_str_shortfname.cab", CAB_ERR_CORRUPT},
    {"cve-2017-11423-fname-overread.cab", CAB_ERR_CORRUPT},
    {"hidden-file-bad-folderid.cab", CAB_ERR_CORRUPT},
    {"cve-2014-9732-folders-segfault.cab", CAB_ERR_COMPRESSION_TYPE},
    {"search.cab", CAB_ERR_SIGNATURE},
    {"search_basic.cab", CAB_ERR_SIGNATURE},
};

class MalformedCabinet : public testing::TestWithParam<std::string> {};

TEST_P(MalformedCabinet, EndsWithAnErrorCode) {
    const std::string path = cabtest::SharedPath("corpus/cab/malformed/" + GetParam());
    // CabIsCabinet on the file's first bytes: true, or false with nothing or a version error.
    {
        CabError error{};
        CabReader* reader = CabCreate(&extract::FileCallbacks(), 1, &error);
        ASSERT_NE(reader, nullptr);
        const CabCallbacks& io = extract::FileCallbacks();
        const int handle = io.open(path.c_str(), CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
        ASSERT_NE(handle, -1);
        CabInfo info{};
        if (!CabIsCabinet(reader, handle, &info)) {
            EXPECT_TRUE(error.code == CAB_ERR_NONE || error.code == CAB_ERR_VERSION);
        }
        io.close(handle);
        CabDestroy(reader);
    }
    extract::Options options;
    options.target = extract::Target::Discard;
    const extract::Report report = extract::ExtractSet(path, options);
    EXPECT_EQ(report.ok(), report.readerError == CAB_ERR_NONE);
    EXPECT_GE(report.readerError, CAB_ERR_NONE);
    EXPECT_LE(report.readerError, CAB_ERR_ABORTED);
    const auto it = EXPECTED.find(GetParam());
    if (it != EXPECTED.end()) {
        EXPECT_EQ(report.readerError, it->second);
    }
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MalformedCabinet, testing::ValuesIn(MalformedFiles()), CaseName);

}  // namespace
