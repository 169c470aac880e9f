// The alias fuzzer's check (what decodes encodes back to the same bytes)
// over its corpus, in every test run.
#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(AliasRecordFuzzCorpus, FuzzerChecksHoldOnTheCorpus)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(ALIAS_FUZZ_CORPUS)}, LLVMFuzzerTestOneInput), 5);
}

} // namespace
