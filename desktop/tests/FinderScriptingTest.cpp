// The stand-in Finder answering the commands scripts and the workspace send
// it, on real files of a private desktop's home.
#include "ScriptReplies.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderInspectionEvents.h"
#include "desktop/contract/ScriptingSpecifiers.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/Trash.h"
#include "platform/launch/Workspace.h"
#include "platform/processes/ProcessLookup.h"

#include "platform/files/tests/QtPrinters.h"
#include "platform/testing/apps/EchoEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using desktop::contract::ItemInformation;
using desktop::contract::ListedWindow;
using desktop::testing::DesktopFinder;
using desktop::testing::testApplication;
using platform::fileURLDesc;

// The marker for a file that cannot be opened differs from the empty array an empty file gives, so
// a missing file never compares equal to an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, which looks at the name itself and does not follow a link, so a dangling symbolic
// link still counts as present.
bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Returns the path on success and an empty string on failure, which is why callers assert that the
// result is not empty. NewOnly refuses a file that already exists, so a test cannot quietly
// replace its own earlier file.
QString makeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // The parent folders come first because opening a file does not create them. The conditions
    // stop at the first failure, so nothing is written to a file that did not open.
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::NewOnly) || file.write(content) != content.size())
        return {};
    return path;
}

// An absent list and a descriptor that cannot be counted both come back as no items. A test that
// must tell failure from an empty answer has to look at the reply's error as well.
QList<AEDesc> itemsOf(const std::optional<AEDesc> &list)
{
    QList<AEDesc> items;
    qsizetype count = 0;
    if (!list || AECountItems(*list, count) != noErr)
        return items;
    // Descriptor lists count from 1, so the loop includes count itself: a list of two is read at 1
    // and 2.
    for (qsizetype index = 1; index <= count; ++index) {
        AEDesc item;
        AEGetNthDesc(*list, index, nullptr, item);
        items.append(item);
    }
    return items;
}

// An item that is not a file URL keeps its place as a marker text. The result therefore has the
// length and order of the list, and a failed comparison shows which item was wrong.
QStringList pathsOf(const std::optional<AEDesc> &list)
{
    QStringList paths;
    for (const AEDesc &item : itemsOf(list))
        paths.append(platform::pathOfFileURLDesc(item).value_or(QStringLiteral("<not a furl>")));
    return paths;
}

// Wraps the commands in short helpers that all go out as Apple events, and reads windows and
// selection back the same way. The tests see only what another process could learn from the
// Finder, plus the files on disk.
class FinderScripting : public desktop::testing::PrivateDesktopTest
{
protected:
    // The default has the fixture start a Finder; WorkspaceRequests passes None instead.
    explicit FinderScripting(DesktopFinder finder = DesktopFinder::Started) : PrivateDesktopTest(finder) {}

    // The parameters may be left out, which lets a test send a command without its direct object
    // and look at the refusal.
    ScriptReply finder(AEEventClass eventClass, AEEventID eventID,
                       std::initializer_list<std::pair<AEKeyword, AEDesc>> parameters = {})
    {
        return sendScriptEvent(finderPSN(), eventClass, eventID, parameters);
    }

    // The direct object is a single file URL here, while reveal and open send a list even for one
    // path.
    ScriptReply deleteItem(const QString &path) { return finder(kAECoreSuite, kAEDelete, {{keyDirectObject, fileURLDesc(path)}}); }

    ScriptReply moveItem(const QString &path, const QString &folder)
    {
        return finder(kAECoreSuite, kAEMove, {{keyDirectObject, fileURLDesc(path)}, {keyAEInsertHere, fileURLDesc(folder)}});
    }

    ScriptReply reveal(const QStringList &paths)
    {
        return finder(kAEMiscStandards, kAEMakeObjectsVisible, {{keyDirectObject, platform::fileURLList(paths)}});
    }

    ScriptReply open(const QStringList &paths)
    {
        return finder(kCoreEventClass, kAEOpenDocuments, {{keyDirectObject, platform::fileURLList(paths)}});
    }

    // The process is a parameter because a Finder launched by a workspace request is looked up by
    // the test. A record that cannot be read becomes an empty ListedWindow, so the number of
    // windows still matches the reply.
    QList<ListedWindow> windows(const ProcessSerialNumber &finderProcess)
    {
        const ScriptReply reply = sendScriptEvent(finderProcess, platform::kStandInEventClass, desktop::contract::kListWindowsEventID);
        QList<ListedWindow> windows;
        for (const AEDesc &record : itemsOf(reply.result))
            windows.append(desktop::contract::listedWindowOfRecord(record).value_or(ListedWindow{}));
        return windows;
    }
    QList<ListedWindow> windows() { return windows(finderPSN()); }

    // Keeps the order of the Finder's reply. The tests rely on the front window being first.
    QStringList windowTargets()
    {
        QStringList targets;
        for (const ListedWindow &window : windows())
            targets.append(window.properties.target);
        return targets;
    }

    // Gives one flat list of paths. The reveal test expects only the front window's items in it,
    // even when a window behind had a selection of its own.
    QStringList selection(const ProcessSerialNumber &finderProcess)
    {
        return pathsOf(sendScriptEvent(finderProcess, platform::kStandInEventClass, desktop::contract::kSelectionEventID).result);
    }
    QStringList selection() { return selection(finderPSN()); }

    // Like windows(), keeps an empty entry for an unreadable record, so that the size can be
    // checked against the limit. The tests expect the front window first here too.
    QList<ItemInformation> informationWindows()
    {
        const ScriptReply reply = finder(platform::kStandInEventClass, desktop::contract::kInformationWindowsEventID);
        QList<ItemInformation> windows;
        for (const AEDesc &record : itemsOf(reply.result))
            windows.append(desktop::contract::itemInformationOfRecord(record).value_or(ItemInformation{}));
        return windows;
    }

    // The home is resolved before the folder name is added, so these paths compare as plain
    // strings with the ones the Finder reports. Documents itself need not exist yet; makeFile
    // creates it on first use.
    QString documents() const { return QFileInfo(home()).canonicalFilePath() + QStringLiteral("/Documents"); }
    QString trashFiles() const { return QFileInfo(home()).canonicalFilePath() + QStringLiteral("/.local/share/Trash/files"); }
};

// Takes each name through the full circle: create, delete, read the record of where it came from,
// put back. Every step has to carry the name unchanged.
TEST_F(FinderScripting, DeleteSendsHostileNamesToTheTrashAndTheirInfoFilesBringThemBack)
{
    // Each name upsets a different way of passing paths around: quotes and backslashes in script
    // text, line breaks in line-based files, colons as path separators, a leading dash as an
    // option, and percent signs in URLs. Decoding "%20" once too often, for example, would turn it
    // into a space.
    const QString names[] = {
        QStringLiteral("say \"cheese\""),
        QStringLiteral("C:\\Windows\\path"),
        QStringLiteral("two\nlines"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("Macintosh HD:Users:name"),
        QStringLiteral("-rf"),
        QStringLiteral("50% off %20"),
        QStringLiteral("Größe – ελληνικά 日本"),
        QString(85, QChar(0x65E5)), // 255 bytes of three-byte letters
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The content is the name itself, so the file can be recognised in the trash whatever it
        // is called there.
        const QString original = makeFile(documents() + u'/' + name, name.toUtf8());
        ASSERT_FALSE(original.isEmpty());

        const ScriptReply reply = deleteItem(original);
        // A failed ASSERT ends the whole test, so the names after it are not tried; a failed
        // EXPECT lets the loop go on.
        ASSERT_EQ(reply.error, noErr) << reply;
        const std::optional<QString> trashed = reply.path();
        ASSERT_TRUE(trashed);
        // Only the folder is compared, not the name. The last name already fills 255 bytes, the
        // usual limit for one file name, so a suffix such as ".trashinfo" would not fit behind it
        // and the trash may need another name.
        EXPECT_EQ(QFileInfo(*trashed).path(), trashFiles());
        EXPECT_EQ(contentOf(*trashed), name.toUtf8());
        EXPECT_FALSE(existsAsItself(original));

        QString error;
        // The lookup starts from the trashed path and must lead back to the original, which the
        // file's place in the trash does not show.
        const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(*trashed, &error);
        ASSERT_TRUE(info) << error.toStdString();
        EXPECT_EQ(info->originalPath, original);
        // Putting back needs the original place to be free, which the check after the deletion has
        // just established.
        const platform::TrashOutcome back = platform::putBackFromTrash(*trashed);
        ASSERT_TRUE(back.path) << back.error.toStdString();
        EXPECT_EQ(contentOf(original), name.toUtf8());
    }
}

TEST_F(FinderScripting, AClashInTheTrashGetsAFreshNameAndOverwritesNothing)
{
    // The two files share a name but lie in different folders, so they meet only in the trash.
    const QString first = makeFile(documents() + QStringLiteral("/report.txt"), "first");
    const QString second = makeFile(home() + QStringLiteral("/Desktop/report.txt"), "second");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    // The order decides the names: the first deletion takes "report.txt", and the second finds it
    // taken.
    const ScriptReply one = deleteItem(first);
    const ScriptReply two = deleteItem(second);
    ASSERT_EQ(one.error, noErr) << one;
    ASSERT_EQ(two.error, noErr) << two;
    EXPECT_EQ(one.path(), trashFiles() + QStringLiteral("/report.txt"));
    // The number goes before the extension, so the item keeps its type.
    EXPECT_EQ(two.path(), trashFiles() + QStringLiteral("/report 2.txt"));
    EXPECT_EQ(contentOf(trashFiles() + QStringLiteral("/report.txt")), "first");
    EXPECT_EQ(contentOf(trashFiles() + QStringLiteral("/report 2.txt")), "second");
}

TEST_F(FinderScripting, ACommandOnAMissingItemSaysWhatItCannotGet)
{
    // The quotes inside the name check that the message repeats the path as it is, without
    // escaping it.
    const QString missing = documents() + QStringLiteral("/gone \"for\" good");
    // All four commands run while the list is built, before the first check. The move has an
    // existing destination, so the item is the only thing it can miss.
    for (const ScriptReply &reply : {deleteItem(missing), moveItem(missing, home()), reveal({missing}), open({missing})}) {
        EXPECT_EQ(reply.error, errAENoSuchObject);
        EXPECT_EQ(reply.message, QStringLiteral("Can’t get file \"%1\".").arg(missing));
        EXPECT_FALSE(reply.result);
    }
    EXPECT_EQ(finder(kAECoreSuite, kAEDelete).error, errAEParamMissed);
    AEDesc text;
    // The length is given because the text contains zero bytes; without it the array would end
    // after the first character. The bytes spell a path in UTF-16 text, and the Finder must refuse
    // text here and not take it for a file.
    AECreateDesc(typeUnicodeText, QByteArray("/\0t\0m\0p\0", 8), text);
    EXPECT_EQ(finder(kAECoreSuite, kAEDelete, {{keyDirectObject, text}}).error, errAEWrongDataType);
}

// Runs a table of moves on one set of files. The cases are not independent: a successful one
// changes the disk for those after it, and a refused one must leave its item for the next.
TEST_F(FinderScripting, MoveNeverReplacesAndSaysWhyItRefused)
{
    const QString archive = home() + QStringLiteral("/Archive");
    ASSERT_TRUE(QDir().mkpath(archive + QStringLiteral("/Box")));
    ASSERT_FALSE(makeFile(documents() + QStringLiteral("/a.txt"), "a").isEmpty());
    // The two b.txt files differ in content, so that a replaced file would show.
    ASSERT_FALSE(makeFile(documents() + QStringLiteral("/b.txt"), "new b").isEmpty());
    ASSERT_FALSE(makeFile(archive + QStringLiteral("/b.txt"), "old b").isEmpty());
    ASSERT_FALSE(makeFile(archive + QStringLiteral("/Box/inside"), "inside").isEmpty());
    // An empty movedTo marks a refusal, and then the item must still be where it was. Moving an
    // item to the folder it is already in counts as a success and not as a clash with its own
    // name.
    const struct {
        const char *what;
        QString item;
        QString folder;
        OSStatus error;
        QString message;
        QString movedTo; // empty: the item stays
    } cases[] = {
        {"into a folder", documents() + QStringLiteral("/a.txt"), archive, noErr, {}, archive + QStringLiteral("/a.txt")},
        {"onto a taken name", documents() + QStringLiteral("/b.txt"), archive, -48,
         QStringLiteral("An item named \"b.txt\" already exists in \"Archive\"."), {}},
        {"into itself", archive + QStringLiteral("/Box"), archive + QStringLiteral("/Box"), errAEEventFailed,
         QStringLiteral("Can’t move \"Box\" into itself."), {}},
        {"to a missing folder", documents() + QStringLiteral("/b.txt"), home() + QStringLiteral("/Nowhere"),
         errAENoSuchObject, QStringLiteral("Can’t get folder \"%1/Nowhere\".").arg(home()), {}},
        {"to a file", documents() + QStringLiteral("/b.txt"), archive + QStringLiteral("/b.txt"), errAENoSuchObject,
         QStringLiteral("Can’t get folder \"%1/b.txt\".").arg(archive), {}},
        {"where it is", archive + QStringLiteral("/b.txt"), archive, noErr, {}, archive + QStringLiteral("/b.txt")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        // Read before the command, since the item may be gone from this path afterwards. For the
        // folder "Box" this is the marker for unreadable both times, so its survival is checked
        // through the file inside it at the end.
        const QByteArray content = contentOf(test.item);
        const ScriptReply reply = moveItem(test.item, test.folder);
        EXPECT_EQ(reply.error, test.error) << reply;
        EXPECT_EQ(reply.message, test.message);
        if (test.movedTo.isEmpty()) {
            EXPECT_FALSE(reply.result);
            EXPECT_EQ(contentOf(test.item), content);
        } else {
            // The canonical path can be asked for only after the move, because it is empty for a
            // file that does not exist. It also resolves links in the home folder, from which
            // movedTo was built.
            EXPECT_EQ(reply.path(), QFileInfo(test.movedTo).canonicalFilePath());
            EXPECT_EQ(contentOf(test.movedTo), content);
        }
    }
    // This file has been through a clash, served as a destination and been moved to its own
    // folder, and must have come out of all three unchanged.
    EXPECT_EQ(contentOf(archive + QStringLiteral("/b.txt")), "old b");
    EXPECT_EQ(contentOf(archive + QStringLiteral("/Box/inside")), "inside");
}

TEST_F(FinderScripting, RevealShowsEachFolderInAWindowWithItsItemsSelected)
{
    const QString desktopFolder = QFileInfo(home()).canonicalFilePath() + QStringLiteral("/Desktop");
    const QString x = makeFile(documents() + QStringLiteral("/x \"1\".txt"), "x");
    const QString y = makeFile(documents() + QStringLiteral("/y"), "y");
    const QString z = makeFile(desktopFolder + QStringLiteral("/z"), "z");
    ASSERT_FALSE(x.isEmpty() || y.isEmpty() || z.isEmpty());

    // Two items of one folder share one window, and both are selected in it.
    ScriptReply reply = reveal({x, y});
    ASSERT_EQ(reply.error, noErr) << reply;
    EXPECT_EQ(windowTargets(), QStringList{documents()});
    EXPECT_EQ(selection(), (QStringList{x, y}));

    // The select command is sent with a single file URL, not a list, and must have the same effect
    // as a reveal.
    reply = finder(kAEMiscStandards, kAESelect, {{keyDirectObject, fileURLDesc(z)}});
    ASSERT_EQ(reply.error, noErr) << reply;
    EXPECT_EQ(windowTargets(), (QStringList{desktopFolder, documents()}));
    EXPECT_EQ(selection(), QStringList{z});

    // The window that shows the folder already comes to the front.
    reply = reveal({y});
    ASSERT_EQ(reply.error, noErr) << reply;
    // Still two windows, now in the other order. The new selection replaces the old one, so x is
    // no longer selected in the Documents window.
    EXPECT_EQ(windowTargets(), (QStringList{documents(), desktopFolder}));
    EXPECT_EQ(selection(), QStringList{y});
}

TEST_F(FinderScripting, RevealOfAMissingFileChangesNothing)
{
    const QString present = makeFile(documents() + QStringLiteral("/present"), "here");
    ASSERT_EQ(reveal({present}).error, noErr);
    // One missing item fails the whole command, even with an existing one beside it, and the
    // message names the missing one.
    const ScriptReply reply = reveal({documents() + QStringLiteral("/absent"), present});
    EXPECT_EQ(reply.error, errAENoSuchObject);
    EXPECT_EQ(reply.message, QStringLiteral("Can’t get file \"%1/absent\".").arg(documents()));
    EXPECT_EQ(windowTargets(), QStringList{documents()});
    EXPECT_EQ(selection(), QStringList{present});
}

TEST_F(FinderScripting, OpenShowsFoldersLaunchesApplicationsAndHandsDocumentsToTheirApplication)
{
    // An application of the desktop's own that takes ".echodoc" documents.
    const QString reader = home() + QStringLiteral("/Applications/Reader.app");
    ASSERT_TRUE(QDir().mkpath(reader + QStringLiteral("/Contents/MacOS")));
    // The copy is named Reader because the property list names that executable. Copying needs the
    // MacOS folder made just before it.
    ASSERT_TRUE(QFile::copy(testApplication(QStringLiteral("Echo")) + QStringLiteral("/Contents/MacOS/Echo"),
                            reader + QStringLiteral("/Contents/MacOS/Reader")));
    // The type is declared as "EchoDoc" while the document ends in ".echodoc", so the match must
    // ignore case.
    ASSERT_FALSE(makeFile(reader + QStringLiteral("/Contents/Info.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>Reader</string>
<key>CFBundleIdentifier</key><string>org.frestle.test.reader</string>
<key>CFBundleDocumentTypes</key><array>
  <dict><key>CFBundleTypeExtensions</key><array><string>EchoDoc</string></array></dict>
</array>
</dict></plist>
)").isEmpty());
    const QString folder = documents() + QStringLiteral("/Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A bare "#" begins the fragment of a URL, so the name arrives whole only if it is encoded in
    // the file URL.
    const QString document = makeFile(documents() + QStringLiteral("/letter #1.echodoc"), "Dear");
    ASSERT_FALSE(document.isEmpty());

    // One command carries all three kinds of item, and each must be handled in its own way.
    ScriptReply reply = open({folder, document, testApplication(QStringLiteral("Echo"))});
    ASSERT_EQ(reply.error, noErr) << reply;
    EXPECT_EQ(windowTargets(), QStringList{folder});
    EXPECT_TRUE(waitUntil([] { return platform::firstApplicationWithBundleIdentifier(QStringLiteral("org.frestle.test.echo")).has_value(); }));
    std::optional<ProcessSerialNumber> readerProcess;
    // The process is looked up first, and only once found is it asked for its documents. Both
    // belong in the polled condition because an application can be registered before the document
    // has reached it.
    ASSERT_TRUE(waitUntil([&] {
        return (readerProcess = platform::firstApplicationWithBundleIdentifier(QStringLiteral("org.frestle.test.reader")))
            && pathsOf(sendScriptEvent(*readerProcess, kEchoEventClass, kOpenedDocumentsEventID).result) == QStringList{document};
    }));

    // A document that nothing opens stops the whole command before it opens anything.
    const QString other = documents() + QStringLiteral("/Other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QString unknown = makeFile(documents() + QStringLiteral("/data.unknownkind"), "?");
    // The folder could be opened by itself and comes first in the list, so opening items one after
    // another would leave a window for it.
    reply = open({other, unknown});
    EXPECT_EQ(reply.error, -10814);
    EXPECT_EQ(reply.message, QStringLiteral("No application knows how to open \"data.unknownkind\"."));
    EXPECT_EQ(windowTargets(), QStringList{folder});
}

TEST_F(FinderScripting, InformationWindowsStayWithinTheirNumber)
{
    // The event is the ordinary open event; only the direct object differs, naming the information
    // window of an item instead of the item.
    const auto openInformation = [this](const QString &path) {
        return finder(kCoreEventClass, kAEOpenDocuments,
                      {{keyDirectObject, desktop::contract::informationWindowSpecifier(fileURLDesc(path))}});
    };
    for (qsizetype index = 0; index < desktop::contract::kMaxInformationWindows; ++index) {
        const QString file = makeFile(documents() + QStringLiteral("/item %1").arg(index), "x");
        ASSERT_EQ(openInformation(file).error, noErr) << index;
    }
    // The Documents folder has no information window yet, so this request needs one more than the
    // limit allows.
    const ScriptReply refused = openInformation(documents());
    EXPECT_EQ(refused.error, memFullErr);
    EXPECT_EQ(refused.message, QStringLiteral("The Finder has too many windows open. Close some and try again."));
    EXPECT_EQ(informationWindows().size(), desktop::contract::kMaxInformationWindows);
    // One that is open comes to the front as before.
    EXPECT_EQ(openInformation(documents() + QStringLiteral("/item 0")).error, noErr);
    // "item 0" was opened before all the others, so it can be first only by having been brought
    // forward.
    EXPECT_EQ(informationWindows().first().name, QStringLiteral("item 0"));
}

TEST_F(FinderScripting, AnInformationWindowShowsTheItemsNameKindSizePlaceAndDates)
{
    // The name contains a markup tag, which a rich text display would swallow. The size has four
    // digits, so the locale's digit grouping matters.
    const QString file = makeFile(documents() + QStringLiteral("/notes <b>bold.txt"), QByteArray(1234, 'a'));
    ASSERT_FALSE(file.isEmpty());
    const auto openInformation = [this](const QString &path) {
        return finder(kCoreEventClass, kAEOpenDocuments,
                      {{keyDirectObject, desktop::contract::informationWindowSpecifier(fileURLDesc(path))}});
    };
    ScriptReply reply = openInformation(file);
    ASSERT_EQ(reply.error, noErr) << reply;
    QList<ItemInformation> shown = informationWindows();
    // Must stop the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].path, file);
    EXPECT_EQ(shown[0].name, QStringLiteral("notes <b>bold.txt"));
    EXPECT_FALSE(shown[0].kind.isEmpty());
    EXPECT_NE(shown[0].kind, QStringLiteral("Folder"));
    // Only the exact count at the end is compared, written as the locale groups it, such as 1,234
    // in English.
    EXPECT_TRUE(shown[0].size.endsWith(QStringLiteral("(%1 bytes)").arg(QLocale().toString(1234)))) << shown[0].size.toStdString();
    EXPECT_EQ(shown[0].where, documents());
    EXPECT_FALSE(shown[0].created.isEmpty());
    // Compared before the file grows below, while its modification time is still the one the
    // window read.
    EXPECT_EQ(shown[0].modified, QLocale().toString(QFileInfo(file).lastModified(), QLocale::LongFormat));

    // With these two the order from the front is Echo, Documents, the file. Opening the file again
    // must give the file, Echo, Documents.
    ASSERT_EQ(openInformation(documents()).error, noErr);
    ASSERT_EQ(openInformation(testApplication(QStringLiteral("Echo"))).error, noErr);
    // Opened again: the same window, in front, read again.
    QFile grow(file);
    ASSERT_TRUE(grow.open(QIODevice::Append));
    grow.write("b");
    // Closing writes out the buffered byte, so the Finder finds 1235 bytes when it reads the file
    // again.
    grow.close();
    ASSERT_EQ(openInformation(file).error, noErr);
    shown = informationWindows();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].size.endsWith(QStringLiteral("(%1 bytes)").arg(QLocale().toString(1235))));
    EXPECT_EQ(shown[1].kind, QStringLiteral("Application"));
    EXPECT_EQ(shown[2].kind, QStringLiteral("Folder"));
    // The file made above is the only thing in Documents, hence the singular.
    EXPECT_EQ(shown[2].size, QStringLiteral("1 item"));

    // Real windows, as a screenshot finds them.
    const ScriptReply snapshot = finder(platform::kStandInEventClass, platform::kSnapshotEventID);
    QStringList titles;
    for (const AEDesc &record : itemsOf(snapshot.result)) {
        const std::optional<AEDesc> title = platform::entryOf(record, platform::kSnapshotTitleKey);
        // A window without a readable title adds an empty string, so the titles keep their
        // positions.
        titles.append(title ? desktop::contract::textOfDesc(*title).value_or(QString()) : QString());
    }
    // Only the first three are compared, as the snapshot may list other windows behind them.
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("notes <b>bold.txt Info"), QStringLiteral("Echo.app Info"),
                                             QStringLiteral("Documents Info")}));

    reply = openInformation(documents() + QStringLiteral("/missing"));
    EXPECT_EQ(reply.error, errAENoSuchObject);
    EXPECT_EQ(informationWindows().size(), 3);
}

// The workspace's requests, with no Finder running at first.
class WorkspaceRequests : public FinderScripting
{
protected:
    // With no Finder started by the fixture, the first request has to bring one up itself.
    WorkspaceRequests() : FinderScripting(DesktopFinder::None) {}
};

TEST_F(WorkspaceRequests, SelectAndOpenGoThroughTheFinderAndSayWhetherItDid)
{
    NSWorkspace &workspace = NSWorkspace::sharedWorkspace();
    const QString file = makeFile(documents() + QStringLiteral("/chosen one"), "x");
    ASSERT_FALSE(file.isEmpty());

    // An assertion, because everything below needs the Finder this launches. The selection is read
    // without polling, so success must mean that the Finder has already acted.
    ASSERT_TRUE(workspace.selectFile(file, QString()));
    const std::optional<ProcessSerialNumber> launched = platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.finder"));
    ASSERT_TRUE(launched);
    EXPECT_EQ(selection(*launched), QStringList{file});
    EXPECT_EQ(windows(*launched).size(), 1);

    // The second argument must be a folder that holds the file at some depth. Home contains
    // Documents and passes; Desktop does not and is refused.
    EXPECT_TRUE(workspace.selectFile(file, home()));
    EXPECT_FALSE(workspace.selectFile(file, home() + QStringLiteral("/Desktop")));
    EXPECT_FALSE(workspace.selectFile(documents() + QStringLiteral("/never was"), QString()));
    EXPECT_FALSE(workspace.selectFile(QStringLiteral("relative/path"), QString()));

    const QString folder = home() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(workspace.openFile(folder));
    // value(0) gives an empty window when there are none, so the comparison fails without reading
    // past the end.
    EXPECT_EQ(windows(*launched).value(0).properties.target, QFileInfo(folder).canonicalFilePath());
    EXPECT_FALSE(workspace.openFile(home() + QStringLiteral("/Missing")));
    // One window for Documents and one for Pictures: neither the repeated selection nor the
    // refused requests added another.
    EXPECT_EQ(windows(*launched).size(), 2);
}

} // namespace
