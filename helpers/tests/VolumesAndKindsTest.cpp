/*
 * Checks what the helpers say about paths: whether an item exists and is a folder, which volume it
 * lies on and what that volume can do, where its temporary items and Trash are, and what kind of
 * file it is. The tests build real files, links and mounts and compare the answers with tables.
 * Cases that need a mount or a file lock are skipped where the process may not make one. Some
 * tests change the environment or the working folder, which belong to the whole process, so each
 * sets what it relies on before asking.
 */
#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNCoreUtils/PathsAndNames.h"
#include "helpers/TNUtils/FileKinds.h"
#include "helpers/TNUtils/LaunchServices.h"
#include "helpers/TNUtils/SpecialFolders.h"
#include "helpers/TNUtils/Volumes.h"

#include "platform/files/CatalogInfo.h"
#include "platform/files/Trash.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <unistd.h>

namespace {

using namespace TNUtils;
using namespace TNCoreUtils;

// A 1x1 PNG, written out so that no GUI library is needed.
const QByteArray kPNG = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

TEST(Existence, OnlyAbsolutePathsAndLinksAsAsked)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    scratch.makeFolder("folder");
    scratch.makeFile("file");
    scratch.makeLink("folder link", "folder");
    scratch.makeLink("dangling", "nowhere");
    // Makes the relative path "file" lead to a file that is really there, so that its row fails if
    // relative paths are looked up at all.
    ASSERT_EQ(::chdir(QFile::encodeName(scratch.path()).constData()), 0);
    const struct {
        QString path;
        // The first pair is the answer for the target of a link, the second for the link itself.
        // They differ only in the two link rows.
        bool follow, followIsFolder, itself, itselfIsFolder;
    } cases[] = {
        {scratch.path("folder"), true, true, true, true},
        {scratch.path("file"), true, false, true, false},
        {scratch.path("folder link"), true, true, true, false}, // a link is never a folder itself
        {scratch.path("dangling"), false, false, true, false},
        {scratch.path("missing"), false, false, false, false},
        {QStringLiteral("file"), false, false, false, false}, // relative: never, whatever is there
        {QString(), false, false, false, false},
    };
    for (const auto &c : cases) {
        // Starts as true so that the false expected for files and missing items must really be
        // written, even when the function returns false.
        bool isFolder = true;
        EXPECT_EQ(QFCPathExists(c.path), c.follow) << c.path.toStdString();
        EXPECT_EQ(QFCPathExistsIsDirectory(c.path, &isFolder), c.follow) << c.path.toStdString();
        EXPECT_EQ(isFolder, c.followIsFolder) << c.path.toStdString();
        EXPECT_EQ(QFCPathExistsTraverseLink(c.path, false), c.itself) << c.path.toStdString();
        // Set again, because the call above has overwritten it and a false left over would hide a
        // missing write.
        isFolder = true;
        EXPECT_EQ(QFCPathExistsIsDirectory(c.path, &isFolder, false), c.itself) << c.path.toStdString();
        EXPECT_EQ(isFolder, c.itselfIsFolder) << c.path.toStdString();
    }
}

TEST(LaunchServicesFlags, FlagsAndDisplayNameOfAPath)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString app = scratch.makeFolder("Frestle.app");
    LSItemInfoFlags flags = 0;
    // This text would remain if the name were not written on success.
    QString name = QStringLiteral("untouched");
    ASSERT_TRUE(tnLSFlagsOfPath(app, &flags, &name));
    EXPECT_TRUE(flags & kLSItemInfoIsPackage);
    EXPECT_TRUE(flags & kLSItemInfoIsApplication);
    EXPECT_EQ(name, QStringLiteral("Frestle.app"));
    // The name may be left out by passing null, but the flags may not, as the last check shows.
    EXPECT_TRUE(tnLSFlagsOfPath(app, &flags, nullptr, true));
    EXPECT_FALSE(tnLSFlagsOfPath(QString(), &flags));
    EXPECT_FALSE(tnLSFlagsOfPath(scratch.path("missing"), &flags, &name));
    EXPECT_EQ(name, QStringLiteral("Frestle.app")) << "nothing written on failure";
    EXPECT_FALSE(tnLSFlags(QUrl::fromLocalFile(app), nullptr, nullptr)) << "the flags are required";
}

// A path that cannot be looked up gives the "not found" values, and each question built on them
// falls to the careful side: times count as inexact, and custom icons, a DOS volume and an online
// disk are denied.
TEST(Volumes, AMissingItemHasNoVolume)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString missing = scratch.path("missing");
    EXPECT_EQ(tnVolumeRefNumOfPath(missing), kVolumeRefNumNotFound);
    EXPECT_EQ(tnFilesystemIDForPath(missing), kFilesystemIDNotFound);
    EXPECT_TRUE(QFPathHasInexactTime(missing)) << "an unknown volume's times are not trusted";
    EXPECT_FALSE(QFPathSupportsCustomIcons(missing));
    EXPECT_FALSE(tnPathIsOnDOSVolume(missing));
    EXPECT_FALSE(tnPathIsOnIDisk(missing));
    EXPECT_FALSE(tnTemporaryItemsFolderPathOfPath(missing).has_value());
    EXPECT_FALSE(tnURLForVolume(kVolumeRefNumNotFound).has_value());
}

TEST(Volumes, TheDisksOfThisSystem)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.makeFile("file");
    const FSVolumeRefNum volume = tnVolumeRefNumOfPath(file);
    ASSERT_NE(volume, kVolumeRefNumNotFound);
    // The link is made in the scratch folder and points to the root folder, which may lie on
    // another volume. Where both are on the same volume, this check cannot tell the two readings
    // apart.
    EXPECT_EQ(tnVolumeRefNumOfPath(scratch.makeLink("link", "/")), volume) << "the link itself, not its target";
    // Goes the whole way round: from the file to its volume's number, to the URL of the volume, to
    // its mount point, which must be the beginning of the file's path.
    const std::optional<QUrl> url = tnURLForVolume(volume);
    ASSERT_TRUE(url.has_value());
    const std::optional<QString> mountPoint = QFVolumeURLGetPath(*url);
    ASSERT_TRUE(mountPoint.has_value());
    EXPECT_TRUE(file.startsWith(*mountPoint)) << mountPoint->toStdString();
    // A share that is not mounted has no place in the file system, so there is no path to give.
    EXPECT_FALSE(QFVolumeURLGetPath(QUrl(QStringLiteral("smb://nowhere.invalid/share"))).has_value());
    EXPECT_FALSE(tnPathIsOnIDisk(file));
    EXPECT_FALSE(QFCURLIsOnIDisk(QUrl::fromLocalFile(file))) << "a file URL has no host, and there is no online disk";
    // What the volume's kind promises, for every kind there is: a file
    // system this table does not know fails in words.
    const struct {
        quint16 id;
        const char *kind;
        bool inexactTime;
        bool customIcons;
    } kinds[] = {
        {kFileSystemIDLinux, "a Linux file system", false, true},
        {kFileSystemIDHFS, "HFS", false, true},
        {kFileSystemIDAppleShare, "an AppleShare volume", false, true},
        {kFileSystemIDMSDOS, "a DOS volume", true, true},
        {kFileSystemIDOther, "another file system", true, false},
    };
    // The machine running the test decides which row applies, so the expected values are picked by
    // the ID and not fixed for one file system.
    const quint16 id = tnFilesystemIDForPath(file);
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [id](const auto &k) { return k.id == id; });
    // Must stop the test, since the lines below read through the iterator and there is nothing to
    // read at the end of the table.
    ASSERT_NE(kind, std::end(kinds)) << "the scratch folder is on a file system of unknown ID 0x" << std::hex << id;
    EXPECT_EQ(QFPathHasInexactTime(file), kind->inexactTime) << kind->kind;
    EXPECT_EQ(QFPathSupportsCustomIcons(file), kind->customIcons) << kind->kind;
    // The forms that take a URL must give the same answers as those that take a path.
    EXPECT_EQ(QFURLHasInexactTime(QUrl::fromLocalFile(file)), kind->inexactTime) << kind->kind;
    EXPECT_EQ(QFURLSupportsCustomIcons(QUrl::fromLocalFile(file)), kind->customIcons) << kind->kind;
}

TEST(Volumes, ADOSVolumeHasInexactTimes)
{
    // The row for DOS volumes is reached above only if the scratch folder happens to lie on one;
    // here such a volume is mounted on purpose.
    ScratchMount fat(ScratchMount::Kind::Fat);
    if (!fat.isMounted())
        GTEST_SKIP() << fat.skipReason().toStdString();
    // The file is made only to have an item on the volume to ask about; it stays empty.
    QFile(fat.path("FILE.TXT")).open(QIODevice::WriteOnly);
    EXPECT_EQ(tnFilesystemIDForPath(fat.path("FILE.TXT")), kFileSystemIDMSDOS);
    EXPECT_TRUE(tnPathIsOnDOSVolume(fat.path("FILE.TXT")));
    EXPECT_TRUE(QFPathHasInexactTime(fat.path("FILE.TXT")));
    EXPECT_TRUE(QFPathSupportsCustomIcons(fat.path("FILE.TXT")));
}

TEST(SpecialFolders, TemporaryItemsBelongToTheItemsVolume)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // Home and the temporary directory are both put into the scratch folder, so that they share a
    // volume and nothing of the real user is involved. XDG_RUNTIME_DIR is removed so that it
    // cannot have a say.
    qputenv("HOME", QFile::encodeName(scratch.makeFolder("home")));
    qputenv("TMPDIR", QFile::encodeName(scratch.makeFolder("tmp")));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(tnTemporaryItemsFolderPathOfPath(scratch.makeFile("home/document")), scratch.path("tmp"))
        << "on the home folder's volume: the user's temporary directory";
    // Without an item to go by, the result is a folder for this user inside the temporary
    // directory: for user 1000 it ends in TemporaryItems-1000.
    EXPECT_EQ(tnTemporaryItemsFolderPath(), scratch.path(QStringLiteral("tmp/TemporaryItems-%1").arg(::geteuid())));

    ScratchMount tmpfs(ScratchMount::Kind::Tmpfs);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.skipReason().toStdString();
    QFile(tmpfs.path("document")).open(QIODevice::WriteOnly);
    // The document lies on another volume than home, so its temporary items go into a hidden
    // folder at the top of that volume, which lets them be moved to the document without copying.
    EXPECT_EQ(tnTemporaryItemsFolderPathOfPath(tmpfs.path("document")),
        tmpfs.path(QStringLiteral(".TemporaryItems-%1").arg(::geteuid())));
}

TEST(SpecialFolders, TheTrashOfTheItemsVolumeOnceItExists)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    qputenv("HOME", QFile::encodeName(scratch.makeFolder("home")));
    // The Trash of the home volume lies under XDG_DATA_HOME, so this keeps the test away from the
    // user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.makeFolder("home/.local/share")));
    const QString document = scratch.makeFile("home/document");
    EXPECT_FALSE(tnTrashFolderPathOfPath(document).has_value()) << "no Trash is made by asking";
    // The first item put there creates the Trash, and only then does the same question about the
    // other document have an answer.
    ASSERT_TRUE(platform::moveToTrash(scratch.makeFile("home/old")).path.has_value());
    EXPECT_EQ(tnTrashFolderPathOfPath(document), scratch.path("home/.local/share/Trash"));
    EXPECT_FALSE(tnTrashFolderPathOfPath(scratch.path("home/missing")).has_value());

    ScratchMount tmpfs(ScratchMount::Kind::Tmpfs);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.skipReason().toStdString();
    const QString elsewhere = tmpfs.path("document");
    QFile(elsewhere).open(QIODevice::WriteOnly);
    // Both forms of a volume's Trash carry the user's number: for user 1000 they are .Trash-1000
    // and .Trash/1000.
    const QByteArray uid = QByteArray::number(::getuid());
    EXPECT_FALSE(tnTrashFolderPathOfPath(elsewhere).has_value()) << "the volume has no Trash";
    // A shared .Trash counts only as a real sticky folder.
    QDir().mkpath(tmpfs.path(".Trash-" + uid));
    ::chmod(QFile::encodeName(tmpfs.path(".Trash-" + uid)).constData(), 0700);
    // The linked folder gets a subfolder for this user, so the link leads to something that looks
    // complete. It is passed over for being a link and not because something is missing behind it.
    QDir().mkpath(tmpfs.path("elsewhere/" + uid));
    ::symlink("elsewhere", QFile::encodeName(tmpfs.path(".Trash")).constData());
    EXPECT_EQ(tnTrashFolderPathOfPath(elsewhere), tmpfs.path(".Trash-" + uid)) << "a linked .Trash is passed over";
    ::unlink(QFile::encodeName(tmpfs.path(".Trash")).constData());
    // Now .Trash is a real folder, but mkpath sets no sticky bit, without which users could remove
    // one another's folders from it.
    QDir().mkpath(tmpfs.path(".Trash/" + uid));
    ::chmod(QFile::encodeName(tmpfs.path(".Trash/" + uid)).constData(), 0700);
    EXPECT_EQ(tnTrashFolderPathOfPath(elsewhere), tmpfs.path(".Trash-" + uid)) << "a .Trash without the sticky bit too";
    ::chmod(QFile::encodeName(tmpfs.path(".Trash")).constData(), 01777);
    // With the sticky bit set, the shared .Trash comes before .Trash-uid, which is still there.
    // The order of the steps shows that this bit alone changes the answer.
    EXPECT_EQ(tnTrashFolderPathOfPath(elsewhere), tmpfs.path(".Trash/" + uid));
    ASSERT_TRUE(platform::moveToTrash(elsewhere).path.value_or(QString()).startsWith(tmpfs.path(".Trash/" + uid)))
        << "the very Trash the Finder's delete uses";
}

// The two functions agree on most types but not on GIF, which only the first one knows. Types that
// are unknown, empty or declared without an extension give nothing, not an empty text.
TEST(FileKinds, ExtensionsOfTypeIdentifiers)
{
    const struct {
        const char *identifier;
        const char *extension;
        const char *panther;
    } cases[] = {
        {"public.png", "png", "png"},
        {"public.jpeg", "jpeg", "jpeg"},
        {"public.tiff", "tiff", "tiff"},
        {"public.image", nullptr, nullptr}, // declared, with no extension
        {"com.example.undeclared", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"com.compuserve.gif", "gif", nullptr},
    };
    for (const auto &c : cases) {
        const QString identifier = QString::fromLatin1(c.identifier);
        // A null pointer in the table stands for "no extension" and is turned into nullopt before
        // comparing.
        EXPECT_EQ(tnFilenameExtensionOfUTI(identifier), c.extension ? std::optional(QString::fromLatin1(c.extension)) : std::nullopt)
            << c.identifier;
        EXPECT_EQ(tnFilenameExtensionOfUTIPanther(identifier), c.panther ? std::optional(QString::fromLatin1(c.panther)) : std::nullopt)
            << c.identifier;
    }
}

// An image is known by its content: the same PNG data passes with and without an extension. The
// audio files hold nothing but a few letters, so being called audio does not require sound that
// can be played.
TEST(FileKinds, ImagesAndAudio)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const struct {
        const char *name;
        QByteArray data;
        bool image;
        bool audio;
    } cases[] = {
        {"picture.png", kPNG, true, false},
        {"picture without extension", kPNG, true, false},
        {"vector.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, false}, // no reader for it here
        {"song.mp3", "ID3", false, true},
        {"sound.wav", "RIFF", false, true},
        {"notes.txt", "words", false, false},
    };
    for (const auto &c : cases) {
        const QString path = scratch.makeFile(QString::fromUtf8(c.name), c.data);
        EXPECT_EQ(tnIsImageFile(path), c.image) << c.name;
        // The form that takes a URL must agree with the one that takes a path.
        EXPECT_EQ(tnIsImageFile(QUrl::fromLocalFile(path)), c.image) << c.name;
        EXPECT_EQ(tnIsAudioFile(path), c.audio) << c.name;
    }
    EXPECT_FALSE(tnIsImageFile(QString()));
    EXPECT_FALSE(tnIsImageFile(scratch.path("missing.png")));
    // The name alone is not enough: a folder that ends in .mp3 is no audio file.
    EXPECT_FALSE(tnIsAudioFile(scratch.makeFolder("folder.mp3")));
}

TEST(FileKinds, WhatTheUserMayDo)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.makeFile("file");
    EXPECT_TRUE(tnIsWritableFileAtPath(file));
    EXPECT_TRUE(tnIsDeletableFileAtPath(file));
    EXPECT_FALSE(tnIsWritableFileAtPath(scratch.path("missing")));
    EXPECT_FALSE(tnIsDeletableFileAtPath(scratch.path("missing")));
    // The root folder has no folder around it that could lose it, so not even the superuser may
    // delete it.
    EXPECT_FALSE(tnIsDeletableFileAtPath(QStringLiteral("/")));

    // A locked file can be neither written nor deleted, even by the superuser.
    FSCatalogInfo info;
    // Only the flags of this record are filled in, and kFSCatInfoNodeFlags below asks for just
    // those to be written.
    info.nodeFlags = kFSNodeLockedMask;
    if (platform::writeCatalogInfo(QFile::encodeName(file), kFSCatInfoNodeFlags, info) != noErr)
        GTEST_SKIP() << "this process may not lock files";
    EXPECT_FALSE(tnIsWritableFileAtPath(file));
    EXPECT_FALSE(tnIsDeletableFileAtPath(file));
    // Clearing the flag unlocks the file again. This shows that the lock alone caused the
    // refusals, and it lets the scratch folder be deleted at the end.
    info.nodeFlags = 0;
    ASSERT_EQ(platform::writeCatalogInfo(QFile::encodeName(file), kFSCatInfoNodeFlags, info), noErr);
    EXPECT_TRUE(tnIsDeletableFileAtPath(file));
}

} // namespace
