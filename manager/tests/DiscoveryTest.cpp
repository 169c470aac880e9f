/*
 * Checks how the controller merges running processes, login items, toolbar items and paths on disk
 * into table rows, and how it stores, sorts and announces them. The tests create bundles and
 * preference lists in a scratch home, feed the running and on-disk sets by hand, and read the two
 * lists through the controller's sync methods. Rows only appear with reSync, so it comes after the
 * sources are filled. The last test stands apart and covers the value transformers that display
 * the rows' flags.
 */
#include "manager/AppController.h"

#include "ManagerTestSupport.h"
#include "manager/BooleanTransformers.h"
#include "platform/appkit/NSArrayController.h"
#include "platform/appkit/NSColor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemObserver.h"

#include <QDir>
#include <QUrl>

namespace {

using namespace manager::testing;

// The domains and keys are spelled out here instead of being taken from the store's constants, so
// a change to those constants makes the tests fail.
const QString kLoginDomain = QStringLiteral("loginwindow");
const QString kLoginKey = QStringLiteral("AutoLaunchedApplicationDictionary");
const QString kFinderDomain = QStringLiteral("com.apple.finder");
const QString kToolbarKey = QStringLiteral("FXToolbarItems");

class Discovery : public ScratchHomeTest
{
protected:
    // Looks through all rows instead of stopping at the first match, so that a second row with the
    // same path is reported as a failure. Null means that there are no rows yet or none has this
    // path.
    PathObjectRef rowFor(const AppController &controller, const QString &path)
    {
        if (!controller.paths())
            return nullptr;
        PathObjectRef found;
        for (const PathObjectRef &row : controller.paths()->rows()) {
            if (row->path == path) {
                EXPECT_FALSE(found) << "two rows for " << qPrintable(path);
                found = row;
            }
        }
        return found;
    }

    // Replaces the running set without asking the process list, so the serial numbers can be made
    // up. Records that agree in both path and serial number collapse into one; the same path with
    // two numbers stays as two records.
    static void setRunning(AppController &controller, std::vector<manager::RunningPathRecord> records)
    {
        auto running = std::make_shared<AppController::RunningPaths>();
        for (auto &record : records)
            running->insert(std::move(record));
        controller.setIsRunningPaths(std::move(running));
    }

    // Stands in for the disk search: the given paths become the whole on-disk set, whether or not
    // a bundle exists there.
    static void setOnDisk(AppController &controller, QSet<QString> paths)
    {
        controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(std::move(paths)));
    }
};

// What one row should show. An empty version or versionString means that the key has no value, as
// reading an absent key gives an empty string.
struct RowExpectation {
    QString path;
    bool exists, isRunning, isAutolaunched, isInToolbar;
    QString version, versionString;
};

TEST_F(Discovery, OneRowPerPathAcrossTheFourSources)
{
    const QString all = disk() + QStringLiteral("/All/Frestle.app");
    const QString runningOnly = disk() + QStringLiteral("/Running/Frestle.app");
    const QString deleted = disk() + QStringLiteral("/Gone/Frestle.app");
    const QString other = disk() + QStringLiteral("/Other/Frestle.app");
    const QString tilde = home() + QStringLiteral("/Applications/Frestle.app");
    // Differs from the first path only in the case of one folder. Since paths are compared
    // exactly, it has to get a row of its own.
    const QString upper = disk() + QStringLiteral("/ALL/Frestle.app");
    makeFrestle(all, QStringLiteral("1.2"), QStringLiteral("34"));
    makeFrestle(runningOnly, QStringLiteral("2.0"), QStringLiteral("9"));
    makeBundle(other, QStringLiteral("org.example.other"), QStringLiteral("3.0"), QStringLiteral("3"));
    makeFrestle(tilde, QStringLiteral("1.0"), QStringLiteral("10"));
    makeFrestle(upper);

    // The deleted copy and the one with a foreign bundle identifier still get rows, because the
    // entry's file name decides. The tilde entry must meet its expanded path from the disk set in
    // a single row, and Other.app must give no row.
    storeList(kLoginDomain, kLoginKey,
              arrayOf({loginItem(all), loginItem(deleted), loginItem(QStringLiteral("~/Applications/Frestle.app")),
                       loginItem(other), loginItem(QStringLiteral("/elsewhere/Other.app"))}));
    // One entry holds a file URL (type 15) and the other a plain path (type 0); both forms must
    // lead to the path used by the other sources.
    storeList(kFinderDomain, kToolbarKey, arrayOf({toolbarItem(15, QUrl::fromLocalFile(all).toString()), toolbarItem(0, upper)}));

    AppController controller;
    // The second copy runs twice, under 8 and 9. That makes two records but must make one row.
    setRunning(controller, {{all, 7}, {runningOnly, 8}, {runningOnly, 9}});
    controller.syncIsAutolaunched();
    controller.syncIsInToolbar();
    // The running-only and upper-case copies are left out on purpose: their rows must still say
    // that they exist, so that flag cannot come from this set alone.
    setOnDisk(controller, {all, tilde});
    controller.reSync();

    // Five login entries, two toolbar entries, three running records and two disk paths come down
    // to six rows. The foreign bundle exists but shows no version, although its bundle has one.
    const QList<RowExpectation> expected = {
        {all, true, true, true, true, QStringLiteral("34"), QStringLiteral("1.2 (34)")},
        {runningOnly, true, true, false, false, QStringLiteral("9"), QStringLiteral("2.0 (9)")},
        {deleted, false, false, true, false, QString(), QString()},
        {other, true, false, true, false, QString(), QString()},
        {tilde, true, false, true, false, QStringLiteral("10"), QStringLiteral("1.0 (10)")},
        {upper, true, false, false, true, QStringLiteral("1"), QStringLiteral("1.0 (1)")},
    };
    ASSERT_TRUE(controller.paths());
    EXPECT_EQ(controller.paths()->size(), std::size_t(expected.size()));
    for (const RowExpectation &row : expected) {
        const PathObjectRef found = rowFor(controller, row.path);
        ASSERT_TRUE(found) << qPrintable(row.path);
        EXPECT_EQ(found->valueForKey(QStringLiteral("displayPath")).toString(), row.path);
        EXPECT_EQ(found->exists, row.exists) << qPrintable(row.path);
        EXPECT_EQ(found->isRunning, row.isRunning) << qPrintable(row.path);
        EXPECT_EQ(found->isAutolaunched, row.isAutolaunched) << qPrintable(row.path);
        EXPECT_EQ(found->isInToolbar, row.isInToolbar) << qPrintable(row.path);
        EXPECT_EQ(found->valueForKey(QStringLiteral("version")).toString(), row.version) << qPrintable(row.path);
        EXPECT_EQ(found->valueForKey(QStringLiteral("versionString")).toString(), row.versionString) << qPrintable(row.path);
        // Keys without a value are absent, not null.
        EXPECT_EQ(found->keys().contains(QStringLiteral("psn")), row.isRunning) << qPrintable(row.path);
        EXPECT_EQ(found->keys().contains(QStringLiteral("autolaunchItem")), row.isAutolaunched) << qPrintable(row.path);
        EXPECT_EQ(found->keys().contains(QStringLiteral("toolbarItem")), row.isInToolbar) << qPrintable(row.path);
    }
    EXPECT_EQ(rowFor(controller, all)->psn, std::optional<quint64>(7));
    // Either process may supply the number, so the test does not fix which of the two wins.
    const auto twice = rowFor(controller, runningOnly)->psn;
    EXPECT_TRUE(twice == 8u || twice == 9u);
    // This copy is in all four sources, so it has every key, and the whole fill order can be
    // checked on it.
    EXPECT_EQ(rowFor(controller, all)->keys(),
              QStringList({"path", "displayPath", "exists", "isRunning", "psn", "isAutolaunched", "autolaunchItem",
                           "isInToolbar", "toolbarItem", "version", "versionString"}));
}

TEST_F(Discovery, RowsCarryTheVeryEntriesOfTheCachedListsThroughReSyncs)
{
    const QString copy = disk() + QStringLiteral("/Frestle.app");
    makeFrestle(copy);
    // The two entries for the copy are equal in value but separate objects, so only a comparison
    // by identity can tell which one the row carries.
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(QStringLiteral("/x/Other.app")), loginItem(copy), loginItem(copy)}));
    storeList(kFinderDomain, kToolbarKey, arrayOf({toolbarItem(0, copy)}));

    AppController controller;
    controller.syncIsAutolaunched();
    controller.syncIsInToolbar();
    setOnDisk(controller, {copy});
    controller.reSync();
    const auto logins = controller.allAutolaunchItems()->asArray();
    const auto toolbar = controller.allToolbarItems()->asArray();
    ASSERT_TRUE(logins && toolbar);
    // Of two equal entries, the first in list order.
    EXPECT_EQ(rowFor(controller, copy)->autolaunchItem, logins->at(1));
    EXPECT_EQ(rowFor(controller, copy)->toolbarItem, toolbar->at(0));

    controller.reSync();
    controller.syncIsAutolaunched();
    controller.reSync();
    const auto reread = controller.allAutolaunchItems()->asArray();
    ASSERT_TRUE(reread);
    // The search goes by identity: a row still holding an entry from an earlier list would not be
    // found, even though an equal entry is there. Index 1 is again the first of the two equal
    // ones.
    const qsizetype index = reread->indexOfIdenticalObject(rowFor(controller, copy)->autolaunchItem.get());
    EXPECT_EQ(index, 1);
}

TEST_F(Discovery, EntriesOfTheWrongShapeAreSkippedAndWrittenBackUntouched)
{
    const QString copy = disk() + QStringLiteral("/Frestle.app");
    // A record whose file data is a number instead of a dictionary, so no path can be read from
    // it.
    auto badFileData = platform::PlistDictionary::create();
    badFileData->set(QStringLiteral("file-data"), platform::PlistValue::fromInteger(3));
    const auto toolbarList = arrayOf({platform::PlistValue::fromString(QStringLiteral("Frestle.app")), badFileData,
                                      toolbarItem(1, copy), toolbarItem(0, copy)});
    storeList(kFinderDomain, kToolbarKey, toolbarList);
    // The stored value is a bare string where an array is expected. It names a Frestle copy, yet
    // must not make the row autolaunched.
    storeList(kLoginDomain, kLoginKey, platform::PlistValue::fromString(copy));

    AppController controller;
    controller.syncIsAutolaunched();
    controller.syncIsInToolbar();
    controller.reSync();
    ASSERT_TRUE(controller.paths());
    ASSERT_EQ(controller.paths()->size(), 1u);
    EXPECT_TRUE(rowFor(controller, copy)->isInToolbar);
    EXPECT_FALSE(rowFor(controller, copy)->isAutolaunched);

    // Both cached values go back unedited. The comparison afterwards shows that skipped entries,
    // and even the value that is no list, survive the round trip.
    ASSERT_TRUE(controller.writeAllToolbarItems(controller.allToolbarItems()));
    ASSERT_TRUE(controller.writeAllAutolaunchItems(controller.allAutolaunchItems()));
    EXPECT_EQ(*storedList(kFinderDomain, kToolbarKey), *toolbarList);
    EXPECT_EQ(*storedList(kLoginDomain, kLoginKey), *platform::PlistValue::fromString(copy));
}

TEST_F(Discovery, StoresReadWhatWasWrittenAndNothingWhenEmpty)
{
    AppController controller;
    // Nothing has been stored at this point, so the empty array comes from the read itself and
    // callers need no null check.
    EXPECT_EQ(controller.readAllAutolaunchItems()->asArray()->count(), 0);
    // The tilde must come back unexpanded, because paths are only standardised when an entry is
    // interpreted, not when a list is read or written.
    const auto list = arrayOf({loginItem(QStringLiteral("~/Frestle.app"))});
    ASSERT_TRUE(controller.writeAllAutolaunchItems(list));
    EXPECT_EQ(*controller.readAllAutolaunchItems(), *list);
    EXPECT_EQ(*storedList(kLoginDomain, kLoginKey), *list);
    // Writing an empty list must leave an empty array under the key, not the previous entry.
    ASSERT_TRUE(controller.writeAllAutolaunchItems(arrayOf({})));
    EXPECT_EQ(storedList(kLoginDomain, kLoginKey)->asArray()->count(), 0);
}

TEST_F(Discovery, UnreadableStoreBeepsAndLogsThenGoesOn)
{
    const QString preferences = home() + QStringLiteral("/Library/Preferences");
    ASSERT_TRUE(QDir().mkpath(preferences));
    QFile broken(preferences + QStringLiteral("/com.apple.finder.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Cut-off markup makes the file exist but impossible to parse, which is what lets the
    // synchronise step fail.
    broken.write("<plist><not");
    broken.close();

    QList<platform::SystemNotice> notices;
    platform::setSystemObserver([&](const platform::SystemNotice &notice) { notices.append(notice); });
    AppController controller;
    const auto items = controller.readAllToolbarItems();
    // The observer refers to the local list of notices, so it is removed before the first
    // assertion that could leave the test early.
    platform::setSystemObserver({});
    ASSERT_TRUE(items && items->asArray());
    EXPECT_EQ(items->asArray()->count(), 0);
    EXPECT_EQ(notices, QList<platform::SystemNotice>({{platform::SystemNotice::Kind::Beep, {}},
                                                      {platform::SystemNotice::Kind::LogLine, QStringLiteral("Error: CFPreferencesSynchronize")}}));
}

TEST_F(Discovery, TableOrderIsVersionDescendingAsTextThenPathIgnoringCase)
{
    // As text "9" is greater than "10", so in descending order both copies with 9 come before the
    // one with 10. Ignoring case puts /b before /C, where a plain comparison would put the capital
    // first.
    makeFrestle(disk() + QStringLiteral("/b/Frestle.app"), QStringLiteral("1"), QStringLiteral("9"));
    makeFrestle(disk() + QStringLiteral("/a/Frestle.app"), QStringLiteral("1"), QStringLiteral("10"));
    makeFrestle(disk() + QStringLiteral("/C/Frestle.app"), QStringLiteral("1"), QStringLiteral("9"));
    // This path has no bundle and so no version, which places its row last although its path would
    // sort first.
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(disk() + QStringLiteral("/0/Frestle.app"))}));

    AppController controller;
    NSArrayController rows;
    controller.setPathsArrayController(&rows);
    rows.bindContent(&controller, QStringLiteral("paths"), [&] {
        return controller.paths() ? controller.paths()->objects() : NSKeyValueCodingList();
    });
    controller.awakeFromNib();
    // The search is stopped before the test sets its own disk paths, so that the rows come from
    // this fixed set.
    controller.stopAction(nullptr);
    setOnDisk(controller, {disk() + QStringLiteral("/b/Frestle.app"), disk() + QStringLiteral("/a/Frestle.app"),
                           disk() + QStringLiteral("/C/Frestle.app")});
    controller.reSync();

    QStringList order;
    for (const auto &row : rows.arrangedObjects())
        order.append(row->valueForKey(QStringLiteral("displayPath")).toString().mid(disk().size()));
    EXPECT_EQ(order, QStringList({"/b/Frestle.app", "/C/Frestle.app", "/a/Frestle.app", "/0/Frestle.app"}));
}

TEST_F(Discovery, SettersKeepTheObjectTheyHold)
{
    AppController controller;
    int announcements = 0;
    controller.addObserver(&announcements, QStringLiteral("paths"), [&] { ++announcements; });
    auto rows = std::make_shared<const manager::PathObjects>();
    controller.setPaths(rows);
    // The count is measured after the first call instead of being assumed; setting the same object
    // again must neither add a reference nor announce a change.
    const long held = rows.use_count();
    controller.setPaths(rows);
    EXPECT_EQ(rows.use_count(), held);
    EXPECT_EQ(announcements, 1);
    // The new object is just as empty as the old one but still counts as a change, so the setter
    // compares identity and not content. The old object is then released, leaving the test's own
    // reference as the only one.
    controller.setPaths(std::make_shared<const manager::PathObjects>());
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(rows.use_count(), 1);
    // The callback refers to the local counter, which is destroyed before the controller, so it is
    // taken off first.
    controller.removeObserver(&announcements, QStringLiteral("paths"));
}

TEST(BooleanTransformers, YesInBlackNoOrNothingInDarkGrey)
{
    // The transformers are looked up by name below, so the application's set-up has to run before
    // that.
    AppController::initialize();
    const auto text = NSValueTransformer::valueTransformerForName(QStringLiteral("BOOLToStringTransformer"));
    const auto colour = NSValueTransformer::valueTransformerForName(QStringLiteral("BOOLToColorTransformer"));
    ASSERT_TRUE(text && colour);
    EXPECT_FALSE(text->allowsReverseTransformation() || colour->allowsReverseTransformation());
    // The invalid value stands for a key without a value, which has to look the same as false.
    const QList<std::pair<QVariant, bool>> inputs = {{QVariant(true), true}, {QVariant(false), false}, {QVariant(), false}};
    for (const auto &[input, yes] : inputs) {
        EXPECT_EQ(text->transformedValue(input).toString(), yes ? QStringLiteral("Yes") : QStringLiteral("No"));
        EXPECT_EQ(colour->transformedValue(input).value<QColor>(), yes ? NSColor::blackColor() : NSColor::darkGrayColor());
    }
}

} // namespace
