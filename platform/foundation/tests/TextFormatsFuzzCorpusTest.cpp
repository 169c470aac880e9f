// Runs the text-format fuzzer's checks over its seeds, in every test run,
// with no libFuzzer needed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>

int textFormatsFuzzOne(const uint8_t *data, size_t size);

namespace {

TEST(TextFormatsFuzzCorpus, FuzzerChecksHoldOnTheSeeds)
{
    const QDir dir(QStringLiteral(TEXT_FORMATS_FUZZ_CORPUS));
    int inputs = 0;
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        // The checks abort on a broken property; a return is a pass.
        EXPECT_EQ(textFormatsFuzzOne(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
        ++inputs;
    }
    EXPECT_GE(inputs, 8);
}

} // namespace
