#pragma once
// Replays a libFuzzer target over the inputs kept in the tree, so that every
// test run checks the fuzzer's properties on its corpus without libFuzzer:
// the target aborts on a broken property, so a return is a pass.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace platform::testing {

using FuzzTarget = int (*)(const uint8_t *data, size_t size);

// The number of inputs replayed from the folder.
inline int replayFuzzCorpus(const QString &folder, FuzzTarget target)
{
    int inputs = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(target(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
        ++inputs;
    }
    return inputs;
}

} // namespace platform::testing
