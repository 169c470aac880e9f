// Runs the compile fuzzer's checks over its seed corpus and over every crash
// input kept in fuzz/regressions, in every test run, with no libFuzzer
// needed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

TEST(ScriptFuzzCorpus, FuzzerChecksHoldOnSeedsAndRegressions)
{
    int inputs = 0;
    for (const char *folder : {"corpus", "regressions"}) {
        const QDir dir(QStringLiteral(SCRIPT_FUZZ_DIR "/") + QLatin1String(folder));
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            SCOPED_TRACE(name.toStdString());
            // The fuzzer aborts on a broken property; a return is a pass.
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 13);
}

} // namespace
