// Runs the fuzzer's checks (parse; write, re-parse and compare) over its
// seed corpus and over every crash input kept in fuzz/regressions, in every
// test run, with no libFuzzer needed.

#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(PropertyListFuzzCorpus, FuzzerChecksHoldOnSeedsAndRegressions)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(PLIST_FUZZ_DIR "/corpus"), QStringLiteral(PLIST_FUZZ_DIR "/regressions")}, LLVMFuzzerTestOneInput), 9);
}

} // namespace
