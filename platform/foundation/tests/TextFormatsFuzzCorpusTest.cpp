// Runs the text-format fuzzer's checks over its seeds, in every test run,
// with no libFuzzer needed.

#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

int textFormatsFuzzOne(const uint8_t *data, size_t size);

namespace {

TEST(TextFormatsFuzzCorpus, FuzzerChecksHoldOnTheSeeds)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(TEXT_FORMATS_FUZZ_CORPUS)}, textFormatsFuzzOne), 8);
}

} // namespace
