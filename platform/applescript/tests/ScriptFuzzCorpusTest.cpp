// Runs the compile fuzzer's checks over its seed corpus and over every crash
// input kept in fuzz/regressions, in every test run, with no libFuzzer
// needed.

#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(ScriptFuzzCorpus, FuzzerChecksHoldOnSeedsAndRegressions)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(SCRIPT_FUZZ_DIR "/corpus"), QStringLiteral(SCRIPT_FUZZ_DIR "/regressions")}, LLVMFuzzerTestOneInput), 13);
}

} // namespace
