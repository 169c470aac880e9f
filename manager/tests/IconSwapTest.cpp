// The icon swap's failures that need a file the system will not change: an
// information property list that cannot be replaced stays as it was, with no
// touch and no reveal; a bundle that cannot be touched keeps the new icon
// value and is not revealed. A locked (immutable) file provokes both, where
// this process may lock files; a folder closed to writing provokes the
// first for any user.
#include "manager/IconSwap.h"

#include "helpers/TNUtils/FileOperations.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/NoticeRecorder.h"

#include "platform/files/tests/QtPrinters.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/WithoutPermissionOverrides.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using platform::SystemNotice;
using platform::testing::NoticeRecorder;

const QByteArray kInfo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                         "<dict><key>CFBundleIconFile</key><string>frestle1</string></dict>\n</plist>\n";

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

std::optional<QString> iconOf(const QString &bundle)
{
    const platform::PlistReadResult read = platform::readPropertyList(contentOf(bundle + "/Contents/Info.plist"));
    const auto info = read ? read.value->asDictionary() : nullptr;
    return info ? info->stringForKey(QStringLiteral("CFBundleIconFile")) : std::nullopt;
}

QList<SystemNotice> beepAndLine(const char *line)
{
    return {{SystemNotice::Kind::Beep, {}}, {SystemNotice::Kind::LogLine, QString::fromUtf8(line)}};
}

// Locks the item for as long as it lives; false when this process may not.
class Locked
{
public:
    explicit Locked(const QString &path) : m_path(path), m_locked(TNUtils::tnPathSetNotWritable(path, false, true)) {}
    ~Locked()
    {
        if (m_locked)
            TNUtils::tnChangeFileAttributes(m_path, {{TNUtils::NSFileImmutable, false}});
    }
    bool isLocked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked;
};

class IconSwap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        m_bundle = m_scratch.makeFolder(QStringLiteral("Frestle.app"));
        ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("Frestle.app/Contents/Info.plist"), kInfo).isEmpty());
        // An old date, so that a touch would show.
        const struct utimbuf old {1000000000, 1000000000};
        ASSERT_EQ(::utime(QFile::encodeName(m_bundle).constData(), &old), 0);
    }

    void swap()
    {
        manager::swapIcon(
            m_bundle,
            [this](const QString &path) {
                m_revealed.append(path);
                return true;
            },
            m_failures);
    }
    qint64 bundleDate() const { return QFileInfo(m_bundle).lastModified().toSecsSinceEpoch(); }
    QString info() const { return m_bundle + QStringLiteral("/Contents/Info.plist"); }

    ScratchFolder m_scratch;
    QString m_bundle;
    QStringList m_revealed;
    manager::FailureReport m_failures;
};

TEST_F(IconSwap, AFileThatCannotBeReplacedStaysAsItWasWithNoTouchAndNoReveal)
{
    {
        // Closed to writing: no new file can be made beside the old one.
        const QByteArray contents = QFile::encodeName(m_bundle + QStringLiteral("/Contents"));
        ASSERT_EQ(::chmod(contents.constData(), 0555), 0);
        NoticeRecorder recorder;
        {
            const WithoutPermissionOverrides asAnyUser;
            ASSERT_TRUE(asAnyUser.isEffective());
            swap();
        }
        ::chmod(contents.constData(), 0755);
        EXPECT_EQ(recorder.notices, beepAndLine("Could not write plist."));
    }
    EXPECT_EQ(contentOf(info()), kInfo);
    EXPECT_EQ(bundleDate(), 1000000000);
    EXPECT_EQ(m_revealed, QStringList{});

    // Locked: the new file cannot take the old one's place.
    const Locked locked(info());
    if (!locked.isLocked())
        GTEST_SKIP() << "this process may not lock files";
    NoticeRecorder recorder;
    swap();
    EXPECT_EQ(recorder.notices, beepAndLine("Could not write plist."));
    EXPECT_EQ(contentOf(info()), kInfo);
    EXPECT_EQ(bundleDate(), 1000000000);
    EXPECT_EQ(m_revealed, QStringList{});
    EXPECT_EQ(QDir(m_bundle + QStringLiteral("/Contents")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Info.plist"})
        << "nothing left behind";
}

TEST_F(IconSwap, ABundleThatCannotBeTouchedKeepsTheNewIconAndIsNotRevealed)
{
    const Locked locked(m_bundle);
    if (!locked.isLocked())
        GTEST_SKIP() << "this process may not lock files";
    NoticeRecorder recorder;
    swap();
    EXPECT_EQ(recorder.notices, beepAndLine("touch result: 1."));
    EXPECT_EQ(iconOf(m_bundle), QStringLiteral("frestle2"));
    EXPECT_EQ(bundleDate(), 1000000000);
    EXPECT_EQ(m_revealed, QStringList{});
}

} // namespace
