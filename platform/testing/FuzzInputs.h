#pragma once
// Replays what a fuzzer keeps (its seeds and the inputs that once broke it)
// through the fuzzer's own checks in every test run, with no libFuzzer
// needed. Header-only, so that a layer's tests use it without linking
// anything above that layer.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::testing {

using FuzzCheck = std::function<int(const uint8_t *data, size_t size)>;

// Runs check over every file of the folders (a missing folder has none); a
// check aborts on a broken property, so a return of 0 is a pass. Returns how
// many inputs ran.
inline int replayFuzzInputs(const QStringList &folders, const FuzzCheck &check)
{
    int inputs = 0;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(check(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
            ++inputs;
        }
    }
    return inputs;
}

} // namespace platform::testing
