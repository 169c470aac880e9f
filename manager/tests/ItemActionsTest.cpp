// The item actions as the window calls them, on a scratch home: what they
// write to the stores, what they do to the files, the rows they leave and
// the exact beeps and lines a user gets.
#include "manager/AppController.h"

#include "BoundController.h"
#include "ManagerTestSupport.h"
#include "helpers/TNUtils/AliasData.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace manager::testing;
using platform::SystemNotice;
using Notices = QList<SystemNotice>;

const QString kLoginDomain = QStringLiteral("loginwindow");
const QString kLoginKey = QStringLiteral("AutoLaunchedApplicationDictionary");
const QString kFinderDomain = QStringLiteral("com.apple.finder");
const QString kToolbarKey = QStringLiteral("FXToolbarItems");

using Action = void (AppController::*)(const void *);

// Why the stand-in for the Finder's script did not move an item.
const QString kRefusedTrash = QStringLiteral("Can’t move “Frestle.app” to the Trash: Permission denied.");

// What a stand-in for the scripted services was asked.
struct ScriptingCalls {
    // Refused moves are in here too, because the path is noted before the move is tried.
    QStringList trashed;
    // One inner list for each call, so that a reveal of no rows still counts, as an empty list.
    QList<QStringList> revealed;
    // Kept apart from the list above: the icon swap reveals a single path through a service of its
    // own.
    QStringList revealedPaths;
    QStringList scripts;
};

// Tests work in a fixed order: fill the stores and the disk, refresh() to build the rows, select()
// to pick among them, then call the action with a null sender. A test that changes a store or a
// file after refresh() does so to give the action a row that is out of date.
class ItemActions : public ScratchHomeTest, protected BoundController
{
protected:
    // The copies share one file name and differ only in their folder: copy("A") is disk() followed
    // by /A/Frestle.app.
    QString copy(const QString &folder) const { return disk() + QLatin1Char('/') + folder + QStringLiteral("/Frestle.app"); }

    // The rows as the window would show them after a scan that found
    // these copies on disk.
    void refresh(const QStringList &onDisk)
    {
        // The paths found on disk and the two stores are brought up to date first; reSync() comes
        // last because it makes the rows from them.
        m_controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(onDisk.begin(), onDisk.end()));
        m_controller.syncIsAutolaunched();
        m_controller.syncIsInToolbar();
        m_controller.reSync();
    }

    // Turns paths into indexes of the arranged rows, which is the form a selection takes. The
    // indexes follow the order of the rows, not the order of the given paths, so a test that cares
    // about order has to read it back from m_rows.
    void select(const QStringList &paths)
    {
        QList<qsizetype> indexes;
        const NSKeyValueCodingList arranged = m_rows.arrangedObjects();
        for (qsizetype index = 0; index < arranged.size(); ++index) {
            if (paths.contains(arranged.at(index)->valueForKey(QStringLiteral("path")).toString()))
                indexes.append(index);
        }
        // A path without a row would otherwise pass as a smaller selection. ASSERT leaves only
        // this helper: the test is marked as failed but goes on with the selection it had before.
        ASSERT_EQ(indexes.size(), paths.size());
        m_rows.setSelectionIndexes(indexes);
    }

    // Gives a null row when no row has the path. Look the row up again after an action that
    // re-syncs, since a row held from before belongs to the old list.
    PathObjectRef rowFor(const QString &path) const
    {
        for (const PathObjectRef &row : m_controller.paths()->rows()) {
            if (row->path == path)
                return row;
        }
        return nullptr;
    }

    // Sorted, so that the order of the rows does not matter; an expected list has to be written in
    // sorted order too.
    QStringList rowPaths() const
    {
        QStringList paths;
        for (const PathObjectRef &row : m_controller.paths()->rows())
            paths.append(row->path);
        paths.sort();
        return paths;
    }

    // Services that do what the scripts would, on the scratch disk, and
    // remember what they were asked.
    void useRecordingServices(bool succeed = true)
    {
        manager::ScriptingServices services;
        // Notes the path before anything can fail, and sets the error in both outcomes: the reason
        // when the move is refused, nothing when it succeeds.
        services.moveToTrash = [this, succeed](const QString &path, std::optional<QString> *error) -> std::optional<QString> {
            m_calls.trashed.append(path);
            const QString trashed = home() + QStringLiteral("/Trash/") + QFileInfo(path).fileName();
            // The flag is tested first, so a service told to fail leaves the disk untouched. The
            // folder has to be made before the rename, which would not create it.
            if (!succeed || !QDir().mkpath(home() + QStringLiteral("/Trash")) || !QDir().rename(path, trashed)) {
                *error = kRefusedTrash;
                return std::nullopt;
            }
            *error = std::nullopt;
            // The action learns the new place of the copy from this result, and its row moves
            // there.
            return trashed;
        };
        // All selected paths arrive in one call, and the answer covers them together.
        services.revealItemsInFinder = [this, succeed](const QStringList &paths) {
            m_calls.revealed.append(paths);
            return succeed;
        };
        services.pathRevealInFinder = [this, succeed](const QString &path) {
            m_calls.revealedPaths.append(path);
            return succeed;
        };
        // The source is noted and never run, since one of the scripts logs the user out.
        services.executeAsAppleScript = [this](const QString &source) { m_calls.scripts.append(source); };
        m_controller.setScriptingServices(std::move(services));
    }

    // Gathers over the whole test, so a test with several cases either clears the list it compares
    // or compares the sum of them all.
    ScriptingCalls m_calls;
};

// Info.plist of a copy with the given icon value (none when empty).
void writeInfo(const QString &bundle, const platform::PlistRef &icon, platform::PlistFormat format)
{
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents")));
    auto info = platform::PlistDictionary::create();
    info->set(QStringLiteral("CFBundleIdentifier"), platform::PlistValue::fromString(QStringLiteral("com.quillfen.frestle")));
    if (icon)
        info->set(QStringLiteral("CFBundleIconFile"), icon);
    info->set(QStringLiteral("CFBundleVersion"), platform::PlistValue::fromString(QStringLiteral("34")));
    ASSERT_TRUE(platform::writePropertyListFile(*info, format, bundle + QStringLiteral("/Contents/Info.plist")));
}

// Runs seven actions with no row and with two rows. Both copies are login items, toolbar items and
// have an icon value that can be swapped, so apart from quitting each action would have work to do
// on a single row, and its silence comes from the number of rows alone.
TEST_F(ItemActions, SingleRowActionsDoNothingSilentlyWithoutExactlyOneRow)
{
    const QString a = copy(QStringLiteral("A"));
    const QString b = copy(QStringLiteral("B"));
    for (const QString &bundle : {a, b})
        writeInfo(bundle, platform::PlistValue::fromString(QStringLiteral("frestle1")), platform::PlistFormat::Xml);
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(a), loginItem(b)}));
    storeList(kFinderDomain, kToolbarKey, arrayOf({toolbarItem(0, a), toolbarItem(0, b)}));
    useRecordingServices();
    refresh({a, b});
    // Raw bytes are kept instead of parsed values, so that a rewrite which changes only the format
    // or the order of keys shows as well.
    const QByteArray logins = fileBytes(domainFile(kLoginDomain));
    const QByteArray toolbar = fileBytes(domainFile(kFinderDomain));
    const QByteArray infoA = fileBytes(a + QStringLiteral("/Contents/Info.plist"));

    const struct {
        const char *name;
        Action action;
    } actions[] = {
        {"add", &AppController::addToAutoLaunchAction}, {"unAutoLaunch", &AppController::unAutoLaunchAction},
        {"unToolbar", &AppController::unToolbarAction}, {"quit", &AppController::quitAction},
        {"trash", &AppController::trashAction},         {"delete", &AppController::deleteAction},
        {"swapIcon", &AppController::swapIconAction},
    };
    for (const QStringList &selection : {QStringList(), QStringList{a, b}}) {
        for (const auto &action : actions) {
            select(selection);
            const auto rowsBefore = m_controller.paths();
            // A new recorder for each run ties a stray notice to the action that caused it.
            NoticeRecorder recorder;
            (m_controller.*action.action)(nullptr);
            EXPECT_EQ(recorder.notices, Notices()) << action.name << " with " << selection.size() << " rows";
            // Compares the list object, not its content: a re-sync puts a new list in place, so
            // the same one means that none took place.
            EXPECT_EQ(m_controller.paths(), rowsBefore) << action.name;
        }
    }
    EXPECT_EQ(fileBytes(domainFile(kLoginDomain)), logins);
    EXPECT_EQ(fileBytes(domainFile(kFinderDomain)), toolbar);
    EXPECT_EQ(fileBytes(a + QStringLiteral("/Contents/Info.plist")), infoA);
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b));
    // A move that was asked for but failed would leave both copies on disk, so the checks above
    // would miss it.
    EXPECT_TRUE(m_calls.trashed.isEmpty());
}

// Both lists are in stored order. The first holds the paths given to loginItem(), the second those
// that storedPaths() has to give back.
struct AddCase {
    const char *name;
    QStringList before; // stored paths; "@" is the selected copy, "@@" another Frestle copy
    QStringList after;
};

// Adding first takes out the entries that carry the application's file name, in any mix of
// capitals, then appends the selected copy. In the first case Mail, other, Notes, capitals,
// Calendar becomes Mail, Notes, Calendar and the copy. The other items keep their order, and an
// entry with an empty path is not mistaken for a copy.
TEST_F(ItemActions, AddMakesTheSelectedCopyTheOnlyFrestleLoginItemAtTheEnd)
{
    // The copy lies below the home folder because a path there is stored in its short form, which
    // starts with a tilde.
    const QString selected = home() + QStringLiteral("/Applications/Frestle.app");
    makeFrestle(selected);
    const QString tilde = QStringLiteral("~/Applications/Frestle.app");
    const QString other = disk() + QStringLiteral("/Other/Frestle.app");
    // Never created by this test, so the entry has to be recognised by its name and not by looking
    // at a bundle.
    const QString capitals = QStringLiteral("/Somewhere/Else/FRESTLE.APP");
    const AddCase cases[] = {
        {"two other Frestle entries among other items",
         {"/Applications/Mail.app", other, "/Applications/Notes.app", capitals, "/Applications/Calendar.app"},
         {"/Applications/Mail.app", "/Applications/Notes.app", "/Applications/Calendar.app", tilde}},
        {"the copy is the login item already", {selected, "/Applications/Mail.app"}, {"/Applications/Mail.app", tilde}},
        {"no login items", {}, {tilde}},
        {"an entry without a path stays", {"", other}, {"", tilde}},
    };
    for (const AddCase &c : cases) {
        std::vector<platform::PlistRef> entries;
        for (const QString &path : c.before)
            entries.push_back(loginItem(path));
        // Replaces what the case before has stored, so the cases do not build on each other.
        storeList(kLoginDomain, kLoginKey, arrayOf(entries));
        refresh({selected});
        select({selected});
        NoticeRecorder recorder;
        m_controller.addToAutoLaunchAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices()) << c.name;
        EXPECT_EQ(storedPaths(kLoginDomain, kLoginKey), c.after) << c.name;
        ASSERT_TRUE(rowFor(selected)) << c.name;
        // The row has the full path while the store has the one with the tilde, so the flag also
        // shows that the two are matched.
        EXPECT_TRUE(rowFor(selected)->isAutolaunched) << c.name;
    }

    // The new entry as the login window reads it: not hidden, and alias
    // data that finds the copy.
    const auto entries = storedList(kLoginDomain, kLoginKey)->asArray()->items();
    // The list of the last case is still in the store: an entry without a path, then the one that
    // was added.
    const auto entry = entries.back()->asDictionary();
    EXPECT_EQ(entry->boolForKey(QStringLiteral("Hide")), false);
    const platform::PlistRef alias = entry->value(QStringLiteral("AliasData"));
    ASSERT_TRUE(alias && alias->asData());
    // The alias leads to the full path, although the path stored beside it is the short one.
    EXPECT_EQ(TNUtils::tnPathOfAliasData(*alias->asData()), selected);
}

// Three refusals end in the same beep and line: the copy vanished after its row was built, the row
// itself says it is gone, and the store cannot be parsed. The stored bytes must stay as they were
// each time.
TEST_F(ItemActions, AddRefusesACopyThatIsGoneAndAListThatCannotBeWritten)
{
    const QString gone = copy(QStringLiteral("Gone"));
    const QString here = copy(QStringLiteral("Here"));
    makeFrestle(gone);
    makeFrestle(here);
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(QStringLiteral("/Applications/Mail.app"))}));
    refresh({gone, here});
    const QByteArray stored = fileBytes(domainFile(kLoginDomain));
    const Notices refused{beep(), line(QStringLiteral("ERROR: Could not add as Login Item."))};

    // Gone since the row was built, then gone in the row too.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    select({gone});
    NoticeRecorder recorder;
    m_controller.addToAutoLaunchAction(nullptr);
    EXPECT_EQ(recorder.notices, refused);
    m_controller.reSync();
    // The row outlasts the re-sync because its path is still among those refresh() handed over;
    // only its state on disk has changed.
    ASSERT_FALSE(rowFor(gone)->exists);
    select({gone});
    recorder.notices.clear();
    m_controller.addToAutoLaunchAction(nullptr);
    EXPECT_EQ(recorder.notices, refused);
    EXPECT_EQ(fileBytes(domainFile(kLoginDomain)), stored);

    // A domain file that does not parse is never written over; nothing is re-synced.
    QFile damaged(domainFile(kLoginDomain));
    // Damaged after the last reading, so the controller still holds a good list and has to notice
    // the state of the file when it writes.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) && damaged.write("not a property list") > 0);
    damaged.close();
    select({here});
    const auto rowsBefore = m_controller.paths();
    recorder.notices.clear();
    m_controller.addToAutoLaunchAction(nullptr);
    EXPECT_EQ(recorder.notices, refused);
    EXPECT_EQ(m_controller.paths(), rowsBefore);
    EXPECT_EQ(fileBytes(domainFile(kLoginDomain)), QByteArray("not a property list"));
}

// Removal goes by the entry that belongs to the row, while adding goes by the file name. Of Mail,
// first and second only the first copy's entry is taken out, and the second copy stays a login
// item.
TEST_F(ItemActions, RemoveTakesOutTheRowsOwnLoginItemOnly)
{
    const QString first = copy(QStringLiteral("First"));
    const QString second = copy(QStringLiteral("Second"));
    makeFrestle(first);
    makeFrestle(second);
    storeList(kLoginDomain, kLoginKey,
              arrayOf({loginItem(QStringLiteral("/Applications/Mail.app")), loginItem(first), loginItem(second)}));
    refresh({first, second});

    select({first});
    NoticeRecorder recorder;
    m_controller.unAutoLaunchAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices());
    EXPECT_EQ(storedPaths(kLoginDomain, kLoginKey), QStringList({QStringLiteral("/Applications/Mail.app"), second}));
    EXPECT_FALSE(rowFor(first)->isAutolaunched);
    EXPECT_TRUE(rowFor(second)->isAutolaunched);

    // A row without an entry, and a row whose entry is no longer the very
    // one of the list (another program changed the list, and it was read
    // again): nothing written, nothing re-synced.
    for (const bool readAgain : {false, true}) {
        // The first copy lost its entry in the removal above. The second one still has an entry in
        // its row, and that entry goes out of date when the list is replaced below.
        select({readAgain ? second : first});
        if (readAgain) {
            storeList(kLoginDomain, kLoginKey,
                      arrayOf({loginItem(QStringLiteral("/Applications/Mail.app")), loginItem(second),
                               loginItem(QStringLiteral("/Applications/Notes.app"))}));
            // Only the list is read again and the rows are not rebuilt. The row keeps the entry of
            // the earlier reading, and an entry with the same path in the new list does not count
            // as a match.
            m_controller.syncIsAutolaunched();
        }
        // Taken after the list was replaced, so that the comparison is with what the action found.
        const QByteArray stored = fileBytes(domainFile(kLoginDomain));
        const auto rowsBefore = m_controller.paths();
        recorder.notices.clear();
        m_controller.unAutoLaunchAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("Item is not auto-launched."))})) << readAgain;
        EXPECT_EQ(m_controller.paths(), rowsBefore);
        EXPECT_EQ(fileBytes(domainFile(kLoginDomain)), stored);
    }
}

// One action gives two failures here: the write is refused, then the re-sync that is made all the
// same cannot read the file either. A refused addition, by contrast, stops without a re-sync.
TEST_F(ItemActions, RemoveReportsAFailedWriteAndStillResyncs)
{
    const QString bundle = copy(QStringLiteral("One"));
    makeFrestle(bundle);
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(bundle)}));
    refresh({bundle});
    // Done after refresh(), so the row still has its entry. Without one the action would stop with
    // "Item is not auto-launched." and never try to write.
    QFile damaged(domainFile(kLoginDomain));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) && damaged.write("damaged") > 0);
    damaged.close();

    select({bundle});
    const auto rowsBefore = m_controller.paths();
    NoticeRecorder recorder;
    m_controller.unAutoLaunchAction(nullptr);
    // The write's failure, then the re-read's.
    EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("ERROR: Could not remove Login Item.")), beep(),
                                         line(QStringLiteral("Error: CFPreferencesSynchronize"))}));
    // A new list object shows that the re-sync ran, even though its reading of the store failed.
    EXPECT_NE(m_controller.paths(), rowsBefore);
    EXPECT_EQ(fileBytes(domainFile(kLoginDomain)), QByteArray("damaged"));
}

TEST_F(ItemActions, ARowWithoutAToolbarItemIsNotInTheToolbar)
{
    const QString bundle = copy(QStringLiteral("One"));
    makeFrestle(bundle);
    refresh({bundle});
    select({bundle});
    NoticeRecorder recorder;
    m_controller.unToolbarAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("Item is not in toolbar."))}));
    // This test stores nothing in the domain, so a file could only come from a write the action
    // had no reason to make.
    EXPECT_FALSE(QFileInfo::exists(domainFile(kFinderDomain)));
}

// Deletes three of the four copies: a plain one, one with links inside, and one that is a link
// itself. The file outside and the fourth copy, which is only the target of a link, show whether
// the removal went through a link.
TEST_F(ItemActions, DeleteRemovesTheCopyAndItsRowButNeverFollowsALinkOutOfIt)
{
    // Outside the copy: a folder and a file that links inside it point to.
    const QString outside = disk() + QStringLiteral("/Outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/Folder")));
    QFile keep(outside + QStringLiteral("/Folder/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly) && keep.write("kept") == 4);
    keep.close();

    const QString plain = copy(QStringLiteral("Plain"));
    const QString linking = copy(QStringLiteral("Linking"));
    const QString linkTarget = copy(QStringLiteral("Target"));
    const QString link = copy(QStringLiteral("Link"));
    for (const QString &bundle : {plain, linking, linkTarget})
        makeFrestle(bundle);
    // One link to a folder and one to a file lie inside the copy. The links have to go with it
    // while what they point to stays.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Folder"), linking + QStringLiteral("/Contents/Resources")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Folder/keep.txt"), linking + QStringLiteral("/Contents/keep.txt")));
    // Only the parent folder is made, because the link itself takes the place of the bundle.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(linkTarget, link));

    // A copy no other source names loses its row; one a login item names
    // keeps it, with "exists" false.
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(linking)}));
    refresh({plain, linking, linkTarget, link});
    for (const QString &bundle : {plain, linking, link}) {
        select({bundle});
        NoticeRecorder recorder;
        m_controller.deleteAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices()) << qPrintable(bundle);
        // exists() follows links and is false for one whose target is missing, so isSymLink() is
        // asked too. Only when both are false is the item itself gone.
        EXPECT_FALSE(QFileInfo(bundle).exists() || QFileInfo(bundle).isSymLink()) << qPrintable(bundle);
    }
    // Two of the four rows are left: the one a login item still names, and the target that was
    // never selected. The other two had nothing but the disk to name them.
    EXPECT_EQ(rowPaths(), QStringList({linking, linkTarget}));
    EXPECT_FALSE(rowFor(linking)->exists);
    EXPECT_EQ(fileBytes(outside + QStringLiteral("/Folder/keep.txt")), QByteArray("kept"));
    // The link to this bundle was deleted, so its contents must still be there.
    EXPECT_TRUE(QFileInfo::exists(linkTarget + QStringLiteral("/Contents/Info.plist")));
}

TEST_F(ItemActions, ARemovalErrorIsLoggedAsItIsAndLeavesTheRows)
{
    // The percent signs would be read as a format if the text were one.
    const QString bundle = disk() + QStringLiteral("/50%d %s %n/Frestle.app");
    makeFrestle(bundle);
    refresh({bundle});
    // Removed after the rows were built, so the action is asked to delete a path that no longer
    // exists.
    ASSERT_TRUE(QDir(QFileInfo(bundle).path()).removeRecursively());
    select({bundle});
    const auto rowsBefore = m_controller.paths();
    NoticeRecorder recorder;
    m_controller.deleteAction(nullptr);
    // arg() fills in only the %1 of the pattern, so the path keeps its own percent signs, and the
    // logged line has to show them unchanged.
    EXPECT_EQ(recorder.notices,
              Notices({beep(), line(QStringLiteral("Could not remove “%1”: No such file or directory.").arg(bundle))}));
    // A failed removal makes no re-sync, so even the row of the missing copy stays as it was.
    EXPECT_EQ(m_controller.paths(), rowsBefore);
}

struct SwapCase {
    // Serves as the label and as the folder of the copy, so the two formats do not share a bundle.
    const char *name;
    platform::PlistFormat format;
};

// Swaps twice in each format, from frestle1 to frestle2 and back. After the first swap the value,
// the format and the date of the bundle are checked; after the second the file has to match its
// first bytes, which also rules out a changed order of keys or a lost entry.
TEST_F(ItemActions, SwapTurnsTheIconOverAndBackInTheFilesOwnFormat)
{
    useRecordingServices();
    for (const SwapCase &c : {SwapCase{"XML", platform::PlistFormat::Xml}, SwapCase{"binary", platform::PlistFormat::Binary}}) {
        const QString bundle = copy(QString::fromUtf8(c.name));
        writeInfo(bundle, platform::PlistValue::fromString(QStringLiteral("frestle1")), c.format);
        const QByteArray original = fileBytes(bundle + QStringLiteral("/Contents/Info.plist"));
        // An old date, so that the touch shows.
        ASSERT_EQ(utime(QFile::encodeName(bundle).constData(), nullptr), 0);
        // Set after writeInfo(), because making Contents inside the bundle gives the bundle a new
        // date. Both the access and the modification time become 1000000000 seconds since the
        // epoch, a moment in 2001.
        const struct utimbuf old{1000000000, 1000000000};
        ASSERT_EQ(utime(QFile::encodeName(bundle).constData(), &old), 0);
        refresh({bundle});
        select({bundle});

        NoticeRecorder recorder;
        m_controller.swapIconAction(nullptr);
        platform::PlistFormat format;
        EXPECT_EQ(iconOf(bundle, &format), QStringLiteral("frestle2")) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        // Replacing Info.plist changes the date of Contents but not that of the bundle folder
        // above it, so a newer date here comes from the touch.
        EXPECT_GT(QFileInfo(bundle).lastModified().toSecsSinceEpoch(), 1000000000) << c.name;

        // The selection made before the first swap still holds, so the same copy is swapped back.
        m_controller.swapIconAction(nullptr);
        EXPECT_EQ(iconOf(bundle, &format), QStringLiteral("frestle1")) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(fileBytes(bundle + QStringLiteral("/Contents/Info.plist")), original) << c.name;
        EXPECT_EQ(recorder.notices, Notices()) << c.name;
        // One reveal for each of the two swaps. The list is cleared below so that the next format
        // starts from nothing.
        EXPECT_EQ(m_calls.revealedPaths, QStringList({bundle, bundle})) << c.name;
        m_calls.revealedPaths.clear();
    }
}

struct UnsupportedCase {
    const char *name;
    QByteArray info; // empty: no Info.plist at all
    const char *says; // empty: the parser's own words
};

// Each case has to end in one beep and one line, with the file unchanged and nothing revealed. The
// cases differ in how far the swap gets: no file to read, bytes that do not parse, or a property
// list without one of the two icon names it knows. Those names are compared with their capitals,
// so "Frestle1" is refused.
TEST_F(ItemActions, SwapOfACopyItCannotHandleLeavesTheFileAsItWas)
{
    useRecordingServices();
    // Puts the body into a complete XML property list, so that the cases show only what sets them
    // apart. The first literal is made a QByteArray because + cannot join two plain character
    // pointers.
    const auto xml = [](const char *body) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") + body + "\n</plist>\n";
    };
    const UnsupportedCase cases[] = {
        {"another icon", xml("<dict><key>CFBundleIconFile</key><string>frestle3</string></dict>"),
         "Not supported with this version of Frestle."},
        {"a name in other letters", xml("<dict><key>CFBundleIconFile</key><string>Frestle1</string></dict>"),
         "Not supported with this version of Frestle."},
        {"no icon", xml("<dict><key>CFBundleVersion</key><string>1</string></dict>"),
         "Not supported with this version of Frestle."},
        {"an icon that is no string", xml("<dict><key>CFBundleIconFile</key><integer>1</integer></dict>"),
         "Not supported with this version of Frestle."},
        {"a list at the top", xml("<array><string>frestle1</string></array>"), "Not supported with this version of Frestle."},
        {"no file", QByteArray(), "Could not read plist."},
        {"not a property list", "CFBundleIconFile = frestle1;", ""},
    };
    for (const UnsupportedCase &c : cases) {
        const QString bundle = copy(QString::fromUtf8(c.name));
        const QString info = bundle + QStringLiteral("/Contents/Info.plist");
        // The folder is made in each case, so where there is no file the only thing lacking is
        // Info.plist itself.
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents")));
        if (!c.info.isEmpty()) {
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.info) == c.info.size());
        }
        // The row comes from the path handed over here, so a copy without a usable Info.plist can
        // be selected like the others.
        refresh({bundle});
        select({bundle});
        NoticeRecorder recorder;
        m_controller.swapIconAction(nullptr);
        // An empty text stands for the parser's message, taken here by parsing the same bytes, so
        // its wording is not repeated in the table.
        const QString says = *c.says ? QString::fromUtf8(c.says) : platform::readPropertyList(c.info).error;
        // Stops a case whose parser message is empty, since the expected line would then say
        // nothing.
        ASSERT_FALSE(says.isEmpty());
        EXPECT_EQ(recorder.notices, Notices({beep(), line(says)})) << c.name;
        // In the case without a file the expected bytes are empty, so this also checks that the
        // swap did not write one.
        EXPECT_EQ(fileBytes(info), c.info) << c.name;
    }
    EXPECT_TRUE(m_calls.revealedPaths.isEmpty());
}

struct ForeignInfoCase {
    const char *name;
    // Makes the copy's Info.plist something the swap must not rewrite, and
    // gives the file that must stay as it was.
    std::function<QString(const QString &bundle, const QString &outside)> make;
};

// The icon value is frestle1 in each case, so the swap is refused for where the file lies or how
// large it is, not for what it says. The three cases get the same answer as a file that cannot be
// read.
TEST_F(ItemActions, SwapRewritesOnlyTheCopysOwnInformationFile)
{
    useRecordingServices();
    const QString outside = home() + QStringLiteral("/Elsewhere");
    // A property list with a comment, which a rewrite would lose.
    const QByteArray commented = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept as written -->\n<plist version=\"1.0\">\n"
                                 "<dict><key>CFBundleIconFile</key><string>frestle1</string></dict>\n</plist>\n";
    // False when the file cannot be opened or when fewer bytes were written than given.
    const auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const ForeignInfoCase cases[] = {
        {"Info.plist a link to a file elsewhere",
         [&](const QString &bundle, const QString &out) {
             // EXPECT is used in these functions because ASSERT returns without a value, and they
             // have to return a path.
             EXPECT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents")));
             EXPECT_TRUE(writeFile(out + QStringLiteral("/Info.plist"), commented));
             EXPECT_TRUE(QFile::link(out + QStringLiteral("/Info.plist"), bundle + QStringLiteral("/Contents/Info.plist")));
             return out + QStringLiteral("/Info.plist");
         }},
        {"Contents a link to a folder elsewhere",
         [&](const QString &bundle, const QString &out) {
             EXPECT_TRUE(QDir().mkpath(bundle));
             EXPECT_TRUE(QDir().mkpath(out + QStringLiteral("/Contents")));
             EXPECT_TRUE(writeFile(out + QStringLiteral("/Contents/Info.plist"), commented));
             // Here Info.plist is an ordinary file and the link is one level above it, so a look
             // at the last part of the path alone would not find it.
             EXPECT_TRUE(QFile::link(out + QStringLiteral("/Contents"), bundle + QStringLiteral("/Contents")));
             return out + QStringLiteral("/Contents/Info.plist");
         }},
        {"larger than a bundle's Info.plist may be",
         [&](const QString &bundle, const QString &) {
             EXPECT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents")));
             QByteArray large = commented;
             // 2 << 20 is 2097152 spaces. They go in front of the plist tag, where XML allows
             // white space, so the document stays well formed and only its size is out of bounds.
             large.insert(large.indexOf("<plist"), QByteArray(2 << 20, ' '));
             EXPECT_TRUE(writeFile(bundle + QStringLiteral("/Contents/Info.plist"), large));
             return bundle + QStringLiteral("/Contents/Info.plist");
         }},
    };
    for (const ForeignInfoCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = copy(QString::fromUtf8(c.name));
        const QString out = outside + u'/' + QString::fromUtf8(c.name);
        ASSERT_TRUE(QDir().mkpath(out));
        // This is the real file in each case, the target where a link is involved, so the checks
        // below look at what a rewrite would have changed.
        const QString kept = c.make(bundle, out);
        const QByteArray before = fileBytes(kept);
        struct stat was {};
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &was), 0);
        refresh({bundle});
        select({bundle});

        NoticeRecorder recorder;
        m_controller.swapIconAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("Could not read plist."))}));
        struct stat is {};
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &is), 0);
        // The same inode number means the file was not replaced by a new one under its name, which
        // a comparison of bytes alone would miss.
        EXPECT_EQ(is.st_ino, was.st_ino);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both sides on a failure, and
        // the large case has more than two million bytes.
        EXPECT_TRUE(fileBytes(kept) == before) << "its bytes changed";
    }
    EXPECT_TRUE(m_calls.revealedPaths.isEmpty());
}

// No services are set here, so the reveal fails. It is the last step, and by then frestle2 has
// become frestle1 on the disk and is not turned back.
TEST_F(ItemActions, SwapWithoutARevealSaysSoAfterTheSwap)
{
    const QString bundle = copy(QStringLiteral("One"));
    writeInfo(bundle, platform::PlistValue::fromString(QStringLiteral("frestle2")), platform::PlistFormat::Xml);
    refresh({bundle});
    select({bundle});
    NoticeRecorder recorder;
    m_controller.swapIconAction(nullptr);
    EXPECT_EQ(iconOf(bundle), QStringLiteral("frestle1"));
    EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("Could not reveal in Finder."))}));
}

TEST_F(ItemActions, TrashMovesTheRowWithTheCopy)
{
    useRecordingServices();
    const QString bundle = copy(QStringLiteral("One"));
    const QString other = copy(QStringLiteral("Two"));
    makeFrestle(bundle);
    makeFrestle(other);
    refresh({bundle, other});
    select({bundle});
    NoticeRecorder recorder;
    m_controller.trashAction(nullptr);
    EXPECT_EQ(recorder.notices, Notices());
    EXPECT_EQ(m_calls.trashed, QStringList{bundle});
    const QString trashed = home() + QStringLiteral("/Trash/Frestle.app");
    // There are still two rows: the new path has replaced the old one, which does not stay behind
    // as a row that no longer exists.
    EXPECT_EQ(rowPaths(), QStringList({other, trashed}));
    EXPECT_TRUE(rowFor(trashed)->exists);
}

// Runs the same actions twice, first with no services set and then with services that refuse. The
// user has to get the same notices both times, and only the second pass leaves calls to compare.
TEST_F(ItemActions, FailuresOfTheScriptedServicesAreReportedAsTheirActionsSay)
{
    const QString bundle = copy(QStringLiteral("One"));
    const QString other = copy(QStringLiteral("Two"));
    makeFrestle(bundle);
    makeFrestle(other);
    refresh({bundle, other});

    // None at all yet, then services that fail.
    QList<QStringList> expectedReveals;
    for (const bool services : {false, true}) {
        if (services)
            useRecordingServices(false);
        select({bundle});
        const auto rowsBefore = m_controller.paths();
        NoticeRecorder recorder;
        m_controller.trashAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices({beep(), line(QStringLiteral("Could not move to trash."))})) << services;
        // A refused move makes no re-sync, so the list is the same object as before.
        EXPECT_EQ(m_controller.paths(), rowsBefore);
        EXPECT_TRUE(QFileInfo::exists(bundle));

        // Reveal takes any number of rows, in the selection's order, and
        // only beeps when none was shown.
        for (const QStringList &selection : {QStringList(), QStringList{bundle, other}}) {
            select(selection);
            if (services) {
                QStringList inOrder;
                // The order is read back from the rows, because select() does not keep the order
                // of the list it is given.
                for (const NSKeyValueCodingRef &row : m_rows.selectedObjects())
                    inOrder.append(row->valueForKey(QStringLiteral("path")).toString());
                expectedReveals.append(inOrder);
            }
            recorder.notices.clear();
            m_controller.revealAction(nullptr);
            // An empty selection beeps too: it is passed on as an empty list and not held back.
            EXPECT_EQ(recorder.notices, Notices({beep()})) << services;
        }
        recorder.notices.clear();
        // Both actions only hand over a script and get no answer, so they stay silent even when
        // there is no service to take it.
        m_controller.showAccountsAction(nullptr);
        m_controller.logOutAction(nullptr);
        EXPECT_EQ(recorder.notices, Notices()) << services;
    }
    EXPECT_EQ(m_calls.revealed, expectedReveals);
    // Both come from the pass with services: the empty selection first, then the one with two
    // rows.
    ASSERT_EQ(expectedReveals.size(), 2);
    EXPECT_EQ(expectedReveals.last().size(), 2);
    // Each script appears once, in the order of the calls, since the first pass had no service to
    // note them.
    EXPECT_EQ(m_calls.scripts,
              QStringList({QStringLiteral("tell application \"System Preferences\"\nactivate\nset current pane to pane "
                                          "\"Accounts\"\nend tell"),
                           QStringLiteral("tell application \"System Events\" to log out")}));
}

// A user without a terminal learns of each failure from the window: what
// the beep and the line said, kept with the reason the library gave, while
// the log keeps its one line as it was.
TEST_F(ItemActions, EachFailureIsKeptForTheWindowWithTheReasonTheLibraryGave)
{
    const QString bundle = copy(QStringLiteral("One"));
    const QString gone = copy(QStringLiteral("Gone"));
    const QString autolaunched = copy(QStringLiteral("Login"));
    makeFrestle(bundle); // no icon value: the swap cannot handle it
    makeFrestle(gone);
    makeFrestle(autolaunched);
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(autolaunched)}));
    useRecordingServices(false);
    refresh({bundle, gone, autolaunched});
    // Removed after refresh(), so the row can still be selected while its files are gone.
    ASSERT_TRUE(QDir(QFileInfo(gone).path()).removeRecursively());

    const QString goneReason = QStringLiteral("Could not remove “%1”: No such file or directory.").arg(gone);
    const struct {
        const char *name;
        Action action;
        QStringList selection;
        // What failures() has to hold afterwards, one string for each failure. A reason from the
        // library follows the message in the same string, as in "Could not move to trash." and
        // then the refusal.
        QStringList failures;
        // What the log and the beep give for the same failure. The line for the Trash leaves the
        // reason out, and the reveal has no line at all although a message is kept for the window.
        Notices notices;
    } cases[] = {
        {"trash, with the Finder's words", &AppController::trashAction, {bundle},
         {QStringLiteral("Could not move to trash. ") + kRefusedTrash},
         {beep(), line(QStringLiteral("Could not move to trash."))}},
        {"reveal, which only beeps", &AppController::revealAction, {bundle, gone},
         {QStringLiteral("Could not reveal in Finder.")}, {beep()}},
        {"delete, whose line is the reason", &AppController::deleteAction, {gone}, {goneReason}, {beep(), line(goneReason)}},
        {"login item of a copy gone", &AppController::addToAutoLaunchAction, {gone},
         {QStringLiteral("ERROR: Could not add as Login Item.")}, {beep(), line(QStringLiteral("ERROR: Could not add as Login Item."))}},
        {"swap", &AppController::swapIconAction, {bundle}, {QStringLiteral("Not supported with this version of Frestle.")},
         {beep(), line(QStringLiteral("Not supported with this version of Frestle."))}},
        {"quit of a copy that does not run", &AppController::quitAction, {bundle},
         {QStringLiteral("Could not quit process.")}, {beep(), line(QStringLiteral("Could not quit process."))}},
        {"a success says nothing", &AppController::unAutoLaunchAction, {autolaunched}, {}, {}},
    };
    for (const auto &c : cases) {
        // Failures stay until they are cleared, so without this each case would also see those of
        // the cases before it.
        m_controller.clearFailures();
        select(c.selection);
        NoticeRecorder recorder;
        (m_controller.*c.action)(nullptr);
        EXPECT_EQ(m_controller.failures(), c.failures) << c.name;
        EXPECT_EQ(recorder.notices, c.notices) << c.name;
    }

    // Failures gather until they are cleared, each on its own.
    m_controller.clearFailures();
    // The refused move leaves the copy in its place, so the swap that follows finds the bundle and
    // fails for its missing icon value.
    select({bundle});
    m_controller.trashAction(nullptr);
    m_controller.swapIconAction(nullptr);
    EXPECT_EQ(m_controller.failures().size(), 2);
}

// Make Login Item changes nothing on the copy that already is the one
// Frestle login item; with another Frestle entry beside it, it would take
// that one out.
TEST_F(ItemActions, TheLoginItemIsTheOnlyFrestleEntryOfTheRow)
{
    const QString first = copy(QStringLiteral("First"));
    const QString second = copy(QStringLiteral("Second"));
    // Not created and not given to refresh(), so only the stored entry names it. That is enough to
    // keep the second copy from being the only login item of its name.
    const QString elsewhere = disk() + QStringLiteral("/Elsewhere/Frestle.app");
    makeFrestle(first);
    makeFrestle(second);
    const platform::PlistRef mail = loginItem(QStringLiteral("/Applications/Mail.app"));
    const struct {
        const char *name;
        std::vector<platform::PlistRef> stored;
        // With both copies stored neither counts, because the question is whether the row's entry
        // is the only one of its name and not whether it has one.
        bool firstIs;
        bool secondIs;
    } cases[] = {
        {"no login item", {}, false, false},
        {"the first alone, among others", {mail, loginItem(first)}, true, false},
        {"both copies", {loginItem(first), loginItem(second)}, false, false},
        {"a copy not on the disk besides", {loginItem(elsewhere), loginItem(second)}, false, false},
    };
    for (const auto &c : cases) {
        storeList(kLoginDomain, kLoginKey, arrayOf(c.stored));
        refresh({first, second});
        // Both paths are given to refresh(), so each has a row to dereference even when no login
        // item names it.
        EXPECT_EQ(m_controller.isTheLoginItem(*rowFor(first)), c.firstIs) << c.name;
        EXPECT_EQ(m_controller.isTheLoginItem(*rowFor(second)), c.secondIs) << c.name;
    }
}

} // namespace
