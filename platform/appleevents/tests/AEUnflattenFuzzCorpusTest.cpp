// The wire-form fuzzer's check (what decodes flattens back to the same
// bytes) over its corpus, in every test run.
#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(AEUnflattenFuzzCorpus, FuzzerChecksHoldOnTheCorpus)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(AE_FUZZ_CORPUS)}, LLVMFuzzerTestOneInput), 7);
}

} // namespace
