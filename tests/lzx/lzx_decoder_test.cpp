#include <gtest/gtest.h>

#include "lzx_test_support.h"

namespace {

TEST(LzxDecoder, Smoke) {
    lzxtest::Decoder d(1u << 15);
    EXPECT_EQ(d.created(), DEC_OK);
}

}  // namespace
