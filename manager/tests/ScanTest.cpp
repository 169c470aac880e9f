/*
 * Runs AppController's metadata query over bundles laid out on a scratch disk and checks which
 * paths become rows. A test writes its bundles and preference lists first, then calls
 * awakeFromNib() and lets waitUntil turn the event loop until the query stops gathering; until
 * then the rows may be incomplete. Rows also come from stored lists such as the login items, so a
 * path can have a row without being on disk.
 */
#include "manager/AppController.h"

#include "ManagerTestSupport.h"
#include "platform/foundation/SystemObserver.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using namespace manager::testing;

class Scan : public ScratchHomeTest
{
protected:
    void SetUp() override
    {
        ScratchHomeTest::SetUp();
        waitUntil([] { return true; }); // an event loop for the query's notifications
    }

    // Sorted, so the expected lists are written in path order whatever order the query reports. A
    // controller without paths gives an empty list.
    static QStringList rowPaths(const AppController &controller)
    {
        QStringList paths;
        if (controller.paths()) {
            for (const PathObjectRef &row : controller.paths()->rows())
                paths.append(row->path);
        }
        paths.sort();
        return paths;
    }

    static bool finished(const AppController &controller) { return !controller.query()->isGathering(); }
};

// A copy is told by the identifier in its Info.plist, not by its name: the bundle in B is called
// Frestle.app and is still left out, while one nested inside another application is listed.
TEST_F(Scan, QueryListsRealFrestleBundlesOnly)
{
    const QString plain = disk() + QStringLiteral("/A/Frestle.app");
    const QString nested = disk() + QStringLiteral("/C/Host.app/Contents/Resources/Frestle.app");
    makeFrestle(plain, QStringLiteral("1.0"), QStringLiteral("5"));
    makeFrestle(nested);
    makeBundle(disk() + QStringLiteral("/B/Frestle.app"), QStringLiteral("org.example.not-frestle"));
    // A malformed, a huge and a never-ending Info.plist: none is a copy, none stalls the scan.
    for (const char *name : {"Malformed", "Huge", "Fifo"}) {
        const QString contents = disk() + QStringLiteral("/%1/Frestle.app/Contents").arg(QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(contents));
        const QString info = contents + QStringLiteral("/Info.plist");
        if (qstrcmp(name, "Fifo") == 0) {
            // Opening a fifo blocks until the other end is opened too, so a scan that simply
            // opened this one would hang. The test skips its own writing for the same reason.
            ASSERT_EQ(::mkfifo(QFile::encodeName(info).constData(), 0600), 0);
            continue;
        }
        QFile file(info);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The huge file is well formed and has the right identifier, but its padding of 4 << 20 =
        // 4194304 bytes leaves size as the ground for refusing it. The malformed one has the
        // identifier too, but never closes its dict and plist.
        if (qstrcmp(name, "Huge") == 0)
            file.write("<plist><dict><key>CFBundleIdentifier</key><string>com.quillfen.frestle</string><key>x</key><string>"
                       + QByteArray(4 << 20, 'x') + "</string></dict></plist>");
        else
            file.write("<plist><dict><key>CFBundleIdentifier</key><string>com.quillfen.frestle</string>");
    }

    AppController controller;
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return finished(controller); }));
    EXPECT_EQ(rowPaths(controller), QStringList({plain, nested}));
    EXPECT_EQ(*controller.isOnHarddiskPaths(), QSet<QString>({plain, nested}));
}

TEST_F(Scan, ScanEmptiesTheTableThenRefillsItAndStopFreezesIt)
{
    const QString first = disk() + QStringLiteral("/One/Frestle.app");
    const QString later = disk() + QStringLiteral("/Two/Frestle.app");
    // Never created on disk: its row comes from the login item alone.
    const QString loginOnly = disk() + QStringLiteral("/Gone/Frestle.app");
    makeFrestle(first);
    storeList(QStringLiteral("loginwindow"), QStringLiteral("AutoLaunchedApplicationDictionary"),
              arrayOf({loginItem(loginOnly)}));

    AppController controller;
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return finished(controller); }));
    EXPECT_EQ(rowPaths(controller), QStringList({loginOnly, first}));

    controller.stopAction(nullptr);
    makeFrestle(later);
    // The new bundle is on disk, but the stopped query leaves the rows alone; the scan further
    // down picks it up.
    EXPECT_EQ(rowPaths(controller), QStringList({loginOnly, first}));

    QList<int> rowCounts;
    // The address of rowCounts serves as the observer's key, and removeObserver needs the same
    // one. It must be removed before the test ends, because rowCounts is destroyed before the
    // controller.
    controller.addObserver(&rowCounts, QStringLiteral("paths"),
                           [&] { rowCounts.append(controller.paths() ? int(controller.paths()->size()) : 0); });
    controller.scanAction(nullptr);
    // Checked before the event loop turns again, so scanAction itself must have changed the paths.
    ASSERT_FALSE(rowCounts.isEmpty());
    // Emptied first; the start notification (inside the start) brings back the login item.
    EXPECT_EQ(rowCounts.first(), 0);
    ASSERT_TRUE(waitUntil([&] { return finished(controller); }));
    EXPECT_EQ(rowPaths(controller), QStringList({loginOnly, first, later}));
    controller.removeObserver(&rowCounts, QStringLiteral("paths"));
}

TEST_F(Scan, QueryThatCannotStartIsReportedOncePerAttempt)
{
    AppController controller;
    ASSERT_TRUE(controller.query()->startQuery()); // already running: the next start is refused
    QList<platform::SystemNotice> notices;
    // Installed only around awakeFromNib(), so nothing earlier is counted. The observer is global
    // and refers to a local list, so it is cleared straight afterwards.
    platform::setSystemObserver([&](const platform::SystemNotice &notice) { notices.append(notice); });
    controller.awakeFromNib();
    platform::setSystemObserver({});
    EXPECT_EQ(notices, QList<platform::SystemNotice>({{platform::SystemNotice::Kind::Beep, {}},
                                                      {platform::SystemNotice::Kind::LogLine,
                                                       QStringLiteral("ERROR: Could not start Spotlight query.")}}));
}

} // namespace
