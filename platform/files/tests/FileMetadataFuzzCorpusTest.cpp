// Runs the file-metadata fuzzer's checks over its seed corpus in every test
// run, with no libFuzzer needed.

#include "platform/testing/FuzzInputs.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(FileMetadataFuzzCorpus, FuzzerChecksHoldOnTheSeeds)
{
    EXPECT_GE(platform::testing::replayFuzzInputs({QStringLiteral(FILE_METADATA_FUZZ_CORPUS)}, LLVMFuzzerTestOneInput), 4);
}

} // namespace
