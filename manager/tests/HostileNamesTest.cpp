// Copies of Frestle in folders whose names break careless code (quotes,
// backslashes, line breaks, ":", a leading "-", 255 bytes), put through the
// item actions with the services the application runs with: the login item
// names the copy, the Finder selects it, the Trash script moves it and
// records its place, and the delete removes it, each exactly that copy and
// nothing beside it.
#include "manager/ScriptingServices.h"

#include "ManagerDesktopTest.h"
#include "ManagerTestSupport.h"
#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderInspectionEvents.h"
#include "desktop/testing/HostileNames.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/files/Trash.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using namespace manager::testing;
using desktop::testing::tree;
using Notices = QList<platform::SystemNotice>;

const QString kLoginDomain = QStringLiteral("loginwindow");
const QString kLoginKey = QStringLiteral("AutoLaunchedApplicationDictionary");

void setIcon(const QString &bundle, const QString &icon)
{
    const QString info = bundle + QStringLiteral("/Contents/Info.plist");
    auto read = platform::readPropertyListFile(info, {platform::PlistMutability::Mutable, {}});
    ASSERT_TRUE(read);
    read.value->asDictionary()->set(QStringLiteral("CFBundleIconFile"), platform::PlistValue::fromString(icon));
    ASSERT_TRUE(platform::writePropertyListFile(*read.value, platform::PlistFormat::Xml, info));
}

class HostileNames : public ManagerDesktopTest
{
protected:
    void SetUp() override
    {
        ManagerDesktopTest::SetUp();
        m_controller.setScriptingServices(manager::desktopScriptingServices());
    }

    // The items selected in the Finder's front window.
    QStringList finderSelection()
    {
        AppleEvent reply;
        if (AESendMessage(desktop::contract::standInEvent(finderPSN(), desktop::contract::kSelectionEventID),
                          reply, kAEWaitReply, kAEDefaultTimeout)
            != noErr)
            return {QStringLiteral("<no answer>")};
        const std::optional<AEDesc> list = platform::entryOf(reply, keyDirectObject);
        qsizetype count = 0;
        if (!list || AECountItems(*list, count) != noErr)
            return {QStringLiteral("<no list>")};
        QStringList paths;
        for (qsizetype index = 1; index <= count; ++index) {
            AEDesc item;
            AEGetNthDesc(*list, index, nullptr, item);
            paths.append(platform::pathOfFileURLDesc(item).value_or(QStringLiteral("<not a furl>")));
        }
        return paths;
    }
};

TEST_F(HostileNames, ItemActionsReachExactlyTheSelectedCopy)
{
    const QString apps = home() + QStringLiteral("/Apps");
    const QString trash = home() + QStringLiteral("/.local/share/Trash/files");
    const QStringList names = desktop::testing::hostileNames(4);
    // Each name is a folder with a copy in it, and a folder of the same name
    // inside with another copy.
    for (const QString &name : names) {
        // Joined by hand: QDir takes a name that starts with ":" for a resource.
        const QString folder = apps + u'/' + name;
        makeFrestle(folder + QStringLiteral("/Frestle.app"));
        setIcon(folder + QStringLiteral("/Frestle.app"), QStringLiteral("frestle1"));
        makeFrestle(folder + u'/' + name + QStringLiteral("/Frestle.app"));
    }
    const QStringList before = tree(apps);

    NoticeRecorder recorder;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = apps + u'/' + name + QStringLiteral("/Frestle.app");
        const QString inner = apps + u'/' + name + u'/' + name + QStringLiteral("/Frestle.app");
        refresh({copy, inner});

        select(copy);
        m_controller.addToAutoLaunchAction(nullptr);
        EXPECT_EQ(storedPaths(kLoginDomain, kLoginKey), QStringList{QStringLiteral("~/Apps/") + name + QStringLiteral("/Frestle.app")});
        select(copy);
        m_controller.unAutoLaunchAction(nullptr);
        EXPECT_EQ(storedPaths(kLoginDomain, kLoginKey), QStringList());

        select(copy);
        m_controller.revealAction(nullptr);
        EXPECT_EQ(finderSelection(), QStringList{QFileInfo(copy).canonicalFilePath()});

        select(copy);
        m_controller.swapIconAction(nullptr);
        EXPECT_EQ(iconOf(copy), QStringLiteral("frestle2"));
        EXPECT_EQ(iconOf(inner), std::nullopt);

        // The row follows the copy into the Trash, whose record of where it
        // came from brings it back to exactly its place.
        select(copy);
        m_controller.trashAction(nullptr);
        EXPECT_FALSE(QFileInfo::exists(copy));
        const QStringList trashed = QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(trashed, QStringList{QStringLiteral("Frestle.app")});
        EXPECT_TRUE(rowFor(trash + QStringLiteral("/Frestle.app")));
        EXPECT_EQ(platform::putBackFromTrash(trash + QStringLiteral("/Frestle.app")).path, copy);
        EXPECT_EQ(iconOf(copy), QStringLiteral("frestle2"));

        select(inner);
        m_controller.deleteAction(nullptr);
        EXPECT_FALSE(QFileInfo::exists(inner));
        EXPECT_FALSE(rowFor(inner));
        EXPECT_TRUE(QFileInfo(QFileInfo(inner).path()).isDir()) << "the folder of the copy went too";
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(recorder.notices, Notices());
        recorder.notices.clear();
    }

    // Only the inner copies are gone; every other file is where it was.
    QStringList expected;
    for (const QString &entry : before) {
        const QString path = entry.sliced(2);
        if (std::none_of(names.begin(), names.end(), [&](const QString &name) {
                const QString inner = apps + u'/' + name + u'/' + name + QStringLiteral("/Frestle.app");
                return path == inner || path.startsWith(inner + u'/');
            }))
            expected.append(entry);
    }
    EXPECT_EQ(tree(apps), expected);
}

} // namespace
