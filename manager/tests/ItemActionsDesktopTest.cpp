// The item actions that reach other processes, on a private desktop with
// its Finder: a toolbar removal restarts the Finder, and a running copy
// keeps running when it moves.
#include "ManagerDesktopTest.h"
#include "ManagerTestSupport.h"
#include "platform/foundation/PropertyList.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/testing/TestEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace manager::testing;
using desktop::testing::testApplication;
using platform::testing::isRunning;
using Notices = QList<platform::SystemNotice>;

const QString kFinderDomain = QStringLiteral("com.apple.finder");
const QString kToolbarKey = QStringLiteral("FXToolbarItems");

class ItemActionsOnADesktop : public ManagerDesktopTest
{
protected:
    // Flattens the stored toolbar into one string per entry, in stored order, so that a single
    // comparison covers the whole list. An entry with file-data gives its _CFURLString, any other
    // its item-id, and a missing string comes out empty.
    static QStringList storedToolbar()
    {
        QStringList items;
        const platform::PlistRef list = storedList(kFinderDomain, kToolbarKey);
        const auto array = list ? list->asArray() : nullptr;
        // The empty vector stands in for a list that is absent or of another type, so the loop is
        // skipped and the result is empty.
        for (const platform::PlistRef &entry : array ? array->items() : std::vector<platform::PlistRef>()) {
            const auto record = entry->asDictionary();
            const auto fileData = record ? record->dictionaryForKey(QStringLiteral("file-data")) : nullptr;
            items.append(fileData ? fileData->stringForKey(QStringLiteral("_CFURLString")).value_or(QString())
                                  : record->stringForKey(QStringLiteral("item-id")).value_or(QString()));
        }
        return items;
    }

};

// The second half builds on the first: the Finder that must survive the failed write is the one
// relaunched after the successful removal.
TEST_F(ItemActionsOnADesktop, ToolbarRemovalRestartsTheFinderAndAFailedWriteLeavesItAlone)
{
    const QString first = home() + QStringLiteral("/First/Frestle.app");
    const QString second = home() + QStringLiteral("/Second/Frestle.app");
    makeFrestle(first);
    makeFrestle(second);
    // An entry with nothing but an item-id, and one for another application, must both outlast the
    // removal: view, first, Mail, second becomes view, Mail, second.
    const auto view = platform::PlistDictionary::create();
    view->set(QStringLiteral("item-id"), platform::PlistValue::fromString(QStringLiteral("view")));
    storeList(kFinderDomain, kToolbarKey,
              arrayOf({view, toolbarItem(0, first), toolbarItem(0, QStringLiteral("/Applications/Mail.app")),
                       toolbarItem(0, second)}));
    refresh({first, second});
    // Taken before the action, because a lookup afterwards would find the successor or nothing.
    const ProcessSerialNumber finder = finderPSN();

    select(first);
    NoticeRecorder recorder;
    m_controller.unToolbarAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices());
    EXPECT_EQ(storedToolbar(), QStringList({QStringLiteral("view"), QStringLiteral("/Applications/Mail.app"), second}));
    EXPECT_FALSE(rowFor(first)->isInToolbar);
    // The old process has to be gone by the time the action returns; only the relaunch is waited
    // for.
    EXPECT_FALSE(isRunning(finder));
    std::optional<ProcessSerialNumber> relaunched;
    ASSERT_TRUE(waitUntil([&] {
        relaunched = platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.finder"));
        return relaunched.has_value();
    }));
    EXPECT_FALSE(*relaunched == finder);

    // A domain file that does not parse is never written over: the Finder
    // keeps running, and the re-read that follows says it failed too.
    QFile damaged(domainFile(kFinderDomain));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) && damaged.write("damaged") > 0);
    damaged.close();
    // The row of this copy was built before the damage and still counts as being in the toolbar,
    // so the action gets as far as the write.
    select(second);
    recorder.notices.clear();
    m_controller.unToolbarAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("ERROR: Could not remove from Finder toolbar.")), beep(),
                                         line(QStringLiteral("Error: CFPreferencesSynchronize"))}));
    EXPECT_TRUE(isRunning(*relaunched));
    EXPECT_EQ(fileBytes(domainFile(kFinderDomain)), QByteArray("damaged"));
}

// One copy ends up as two rows: the trashed path, which exists, and the old path, which only the
// running set still names.
TEST_F(ItemActionsOnADesktop, ARunningCopyMovedToTheTrashKeepsRunningAndARowAtItsOldPath)
{
    const QString bundle = home() + QStringLiteral("/Apps/Frestle.app");
    makeRunnableFrestle(bundle, testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"));
    const auto psn = launch(bundle);
    ASSERT_TRUE(psn);
    const QString trashed = home() + QStringLiteral("/.local/share/Trash/files/Frestle.app");
    manager::ScriptingServices services;
    // A plain rename in place of the script. The folder is made first, since rename() does not
    // create missing parents, and a null result alone reports a failure. The lambda refers to the
    // local path above, so it may only be called while this test body runs.
    services.moveToTrash = [&](const QString &path, std::optional<QString> *) -> std::optional<QString> {
        if (!QDir().mkpath(QFileInfo(trashed).path()) || !QDir().rename(path, trashed))
            return std::nullopt;
        return trashed;
    };
    m_controller.setScriptingServices(std::move(services));
    refresh({bundle});
    // Makes sure the running flag was set before the move, so that finding it at the end means it
    // was kept.
    ASSERT_TRUE(rowFor(bundle) && rowFor(bundle)->isRunning);

    select(bundle);
    NoticeRecorder recorder;
    m_controller.trashAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices());
    EXPECT_TRUE(isRunning(*psn));
    ASSERT_TRUE(rowFor(trashed));
    EXPECT_TRUE(rowFor(trashed)->exists);
    // The running set is not read again by this action.
    ASSERT_TRUE(rowFor(bundle));
    EXPECT_FALSE(rowFor(bundle)->exists);
    EXPECT_TRUE(rowFor(bundle)->isRunning);
}

TEST_F(ItemActionsOnADesktop, SwapOfARunningCopyLeavesItRunning)
{
    const QString bundle = home() + QStringLiteral("/Apps/Frestle.app");
    makeRunnableFrestle(bundle, testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"));
    const QString info = bundle + QStringLiteral("/Contents/Info.plist");
    // Read as mutable, because the dictionary is changed in place and the same tree is written
    // back.
    auto read = platform::readPropertyListFile(info, {platform::PlistMutability::Mutable, {}});
    ASSERT_TRUE(read);
    read.value->asDictionary()->set(QStringLiteral("CFBundleIconFile"), platform::PlistValue::fromString(QStringLiteral("frestle1")));
    ASSERT_TRUE(platform::writePropertyListFile(*read.value, platform::PlistFormat::Xml, info));
    const auto psn = launch(bundle);
    ASSERT_TRUE(psn);
    manager::ScriptingServices services;
    // A reveal that fails would add a beep and a line to the notices, which have to stay empty
    // here.
    services.pathRevealInFinder = [](const QString &) { return true; };
    m_controller.setScriptingServices(std::move(services));
    refresh({bundle});

    select(bundle);
    NoticeRecorder recorder;
    m_controller.swapIconAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices());
    // Read from the disk again, since the tree read earlier still says frestle1.
    const auto swapped = platform::readPropertyListFile(info);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped.value->asDictionary()->stringForKey(QStringLiteral("CFBundleIconFile")), QStringLiteral("frestle2"));
    EXPECT_TRUE(isRunning(*psn));
}

} // namespace
