/*
 * Moves, renames and exchanges items for the File Manager calls at the end, which turn references
 * into paths, call the errno-based functions above them and translate the result into an OSErr.
 * The work has two layers: the entry functions touch one directory entry, and the functions built
 * on them also take the AppleDouble companion along once the item itself has moved. After a
 * success the new path is recorded in the reference table, so that references made earlier resolve
 * there. Names are taken without replacing anything, and a step that fails half-way is followed by
 * steps that put the entries back.
 */
#include "platform/files/ItemMoves.h"

#include "platform/files/AppleDouble.h"
#include "platform/files/CanonicalPath.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/HFSUniStr255.h"
#include "platform/files/ItemMove.h"
#include "platform/files/ReferenceTable.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Free temporary names are drawn at random; this many tries find one in
// any folder that is not being flooded on purpose.
constexpr int kTemporaryNameAttempts = 64;

bool flagsUnsupported(int error)
{
    // EINVAL also means "a folder into itself"; the fallback then fails the
    // same way and says so.
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// An inode number is unique only within its device, so both are compared.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

std::optional<Identity> identityOf(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return std::nullopt;
    return Identity {info.st_dev, info.st_ino};
}

// Claims the target name with an empty file or folder, then renames the item over it. The
// placeholder has to be of the item's kind, because rename puts a folder only over an empty folder
// and anything else only over a non-folder.
int renameEntryByPlaceholder(const QByteArray &from, const QByteArray &to)
{
    struct stat source {};
    if (::lstat(from.constData(), &source) != 0)
        return errno;
    if (S_ISDIR(source.st_mode)) {
        if (::mkdir(to.constData(), 0700) != 0)
            return errno;
    } else {
        // O_EXCL makes this fail with EEXIST for any existing name, even a link that points
        // nowhere, so a successful open proves that the name was free.
        const int fd = ::open(to.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    const std::optional<Identity> placeholder = identityOf(to);
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    // Saved here because the lstat inside identityOf can change errno.
    const int error = errno;
    // Only the placeholder made above goes, never what took its place.
    if (placeholder && identityOf(to) == placeholder) {
        if (S_ISDIR(source.st_mode))
            ::rmdir(to.constData());
        else
            ::unlink(to.constData());
    }
    return error;
}

int renameEntry(const QByteArray &from, const QByteArray &to)
{
    struct stat source {};
    if (::lstat(from.constData(), &source) != 0)
        return errno;
    const bool isFolder = S_ISDIR(source.st_mode);
    // The one rename that never replaces, shared with the Trash and the
    // Finder; where it cannot move a folder safely (EINVAL), or the file
    // system keeps no hard links for its fallback (EPERM, EMLINK, ENOTSUP),
    // a placeholder does it.
    int error = renameWithoutReplacing(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), isFolder);
    if (error == ENOTEMPTY)
        error = EEXIST;
    // A file on a file system with neither the flag nor hard links gets EINVAL from renameat2,
    // then for example EPERM from linkat, and ends up here. A folder sent into itself also arrives
    // with EINVAL: the placeholder is made inside it, rename refuses with EINVAL again, and the
    // placeholder is removed.
    const bool placeholderMayDo = isFolder ? error == EINVAL : (error == EPERM || error == EMLINK || error == ENOTSUP);
    return placeholderMayDo ? renameEntryByPlaceholder(from, to) : error;
}

// The name lies in the item's own folder, so that renaming to it stays on the same volume. The
// purpose "rename" and the random number 255 give ".~rename-ff".
QByteArray temporaryNameBeside(const QByteArray &path, const char *purpose)
{
    const quint64 random = QRandomGenerator::global()->generate64();
    return childOfPath(parentOfPath(path), QByteArray(".~") + purpose + '-' + QByteArray::number(random, 16));
}

// Renames to a free temporary name beside the item; 0 with the name, or an errno value.
int renameToTemporary(const QByteArray &path, const char *purpose, QByteArray &temporary)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = temporaryNameBeside(path, purpose);
        const int error = renameEntry(path, temporary);
        // Only a taken name is worth another draw; success and every other error end the loop at
        // once.
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The name alone is not enough: a file counts as a companion when readCompanion can read it as
// one, so an unrelated file whose name merely starts with "._" is left where it is.
bool isAppleDoubleCompanion(const QByteArray &path)
{
    AppleDouble contents;
    return readCompanion(path, contents) == 0;
}

// A companion follows its item; a stale file under the new name stays as it
// is, and so does the companion then (it is only a copy of what it names).
void moveCompanion(const QByteArray &from, const QByteArray &to)
{
    const QByteArray fromCompanion = companionPathOf(from, false);
    if (from == "/" || to == "/" || !isAppleDoubleCompanion(fromCompanion))
        return;
    // The result is dropped on purpose: the item has already moved, and a companion that cannot
    // follow does not turn that into a failure.
    renameEntry(fromCompanion, companionPathOf(to, false));
}

// Runs after the items themselves have changed places. Two companions are exchanged, a single one
// is renamed to the other item's companion name, and with none nothing happens. No result is
// reported, as the main exchange is already done.
void exchangeCompanions(const QByteArray &first, const QByteArray &second)
{
    const QByteArray firstCompanion = companionPathOf(first, false);
    const QByteArray secondCompanion = companionPathOf(second, false);
    const bool firstHas = isAppleDoubleCompanion(firstCompanion);
    const bool secondHas = isAppleDoubleCompanion(secondCompanion);
    if (firstHas && secondHas) {
        if (::renameat2(AT_FDCWD, firstCompanion.constData(), AT_FDCWD, secondCompanion.constData(), RENAME_EXCHANGE) != 0)
            exchangeItemsStepwise(firstCompanion, secondCompanion);
    } else if (firstHas) {
        renameEntry(firstCompanion, secondCompanion);
    } else if (secondHas) {
        renameEntry(secondCompanion, firstCompanion);
    }
}

// With A under first and B under second: A goes to the temporary name, B to first, A to second. If
// the second step fails, A returns to first; if the third fails, B returns to second before A
// returns to first, because each name must be free before it is taken again. Unlike
// RENAME_EXCHANGE this is not atomic: between the first two steps nothing is found under first.
int exchangeEntriesStepwise(const QByteArray &first, const QByteArray &second)
{
    QByteArray temporary;
    if (const int error = renameToTemporary(first, "exchange", temporary); error != 0)
        return error;
    if (const int error = renameEntry(second, first); error != 0) {
        renameEntry(temporary, first);
        return error;
    }
    if (const int error = renameEntry(temporary, second); error != 0) {
        renameEntry(first, second);
        renameEntry(temporary, first);
        return error;
    }
    return 0;
}

// Builds the reference even when newRef is null, because referenceToItem also records the new path
// for this identity. That is what lets references the caller already holds find the item at once.
OSErr referenceAfterMove(const QByteArray &path, FSRef *newRef)
{
    const auto status = statusOfItem(AT_FDCWD, path.constData(), FinalLink::DoNotFollow);
    if (!status)
        return failWith(fnfErr, QStringLiteral("The moved item is gone"));
    const FSRef made = referenceToItem({path, *status});
    if (newRef)
        *newRef = made;
    return noErr;
}

} // namespace

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (const int error = renameEntry(from, to); error != 0)
        return error;
    // The companion moves last, so a failed rename leaves both where they were.
    moveCompanion(from, to);
    return 0;
}

int renameNoReplaceByPlaceholder(const QByteArray &from, const QByteArray &to)
{
    if (const int error = renameEntryByPlaceholder(from, to); error != 0)
        return error;
    moveCompanion(from, to);
    return 0;
}

int exchangeItems(const QByteArray &first, const QByteArray &second)
{
    if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        // Other errors, such as EXDEV or ENOENT, are final: going step by step would not help.
        if (!flagsUnsupported(error))
            return error;
        // The entry version is called rather than exchangeItemsStepwise, since that one exchanges
        // the companions too and the shared call below would then swap them back.
        if (const int stepError = exchangeEntriesStepwise(first, second); stepError != 0)
            return stepError;
    }
    exchangeCompanions(first, second);
    return 0;
}

int exchangeItemsStepwise(const QByteArray &first, const QByteArray &second)
{
    if (const int error = exchangeEntriesStepwise(first, second); error != 0)
        return error;
    exchangeCompanions(first, second);
    return 0;
}

} // namespace platform

using platform::ReferencedItem;

OSErr FSMoveObject(const FSRef &ref, const FSRef &destDirectory, FSRef *newRef)
{
    ReferencedItem item;
    ReferencedItem folder;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return platform::failWith(error, QStringLiteral("The item to move is gone"));
    if (const OSErr error = platform::resolveReference(destDirectory, folder); error != noErr)
        return platform::failWith(error, QStringLiteral("The destination folder is gone"));
    if (folder.status.type != NSFileType::Directory)
        return platform::failWith(errFSNotAFolder, QStringLiteral("The destination is not a folder"));
    if (item.path == "/")
        return platform::failWith(paramErr, QStringLiteral("The root folder cannot move"));
    // "/a/x" moved into "/b" gets the target "/b/x". Moving an item into the folder it is already
    // in makes the target its own path, which is taken, so the answer is dupFNErr.
    const QByteArray target = platform::childOfPath(folder.path, platform::lastComponentOfPath(item.path));
    if (const int error = platform::renameNoReplace(item.path, target); error != 0) {
        if (error == EEXIST)
            return platform::failWith(dupFNErr, QStringLiteral("The destination folder already holds an item of that name"));
        return platform::failWithErrno(error, QStringLiteral("Cannot move the item"));
    }
    return platform::referenceAfterMove(target, newRef);
}

OSErr FSRenameUnicode(const FSRef &ref, qsizetype nameLength, const UniChar *name, TextEncoding, FSRef *newRef)
{
    // The length counts UTF-16 units, so a character outside the basic plane takes two of them.
    // The name is read by this length and needs no terminator.
    if (nameLength <= 0 || nameLength > platform::kHFSNameMaxLength || !name)
        return platform::failWith(bdNamErr, QStringLiteral("A name has 1 to 255 characters"));
    const QString fileManagerName(reinterpret_cast<const QChar *>(name), nameLength);
    // A ':' of the File Manager name would be a '/' of the POSIX one.
    if (fileManagerName.contains(u':') || fileManagerName.contains(QChar(0)))
        return platform::failWith(bdNamErr, QStringLiteral("A name cannot hold \"/\" or NUL"));
    // "a/b" becomes "a:b" on disk. The ':' test has to come before this swap, which would
    // otherwise turn a ':' into a path separator.
    const QString posixName = platform::colonsAndSlashesSwapped(fileManagerName);
    if (posixName == u"." || posixName == u"..")
        return platform::failWith(bdNamErr, QStringLiteral("\".\" and \"..\" are no names"));
    ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return platform::failWith(error, QStringLiteral("The item to rename is gone"));
    if (item.path == "/")
        return platform::failWith(paramErr, QStringLiteral("The root folder cannot be renamed"));
    const QByteArray newName = QFile::encodeName(posixName);
    const QByteArray target = platform::childOfPath(platform::parentOfPath(item.path), newName);
    // An unchanged name counts as success. Without this test the item would find itself in the way
    // and take the detour through a temporary name below.
    if (target == item.path)
        return platform::referenceAfterMove(target, newRef);
    int error = platform::renameNoReplace(item.path, target);
    // The same identity is not proof enough, since a second hard link has it too; the names must
    // also differ in case alone. Where "a" and "A" really are two links to one file, the detour
    // finds "A" still taken, puts the item back under "a" and keeps EEXIST, which becomes
    // dupFNErr.
    if (error == EEXIST && platform::identityOf(target) == platform::identityOf(item.path)
        && QFile::decodeName(platform::lastComponentOfPath(item.path)).compare(posixName, Qt::CaseInsensitive) == 0) {
        // A file system that ignores case finds the item itself under its new
        // name: go through a free temporary name.
        QByteArray temporary;
        // This moves the item's entry alone and leaves the companion beside the old name. That is
        // why moveCompanion is given item.path afterwards, not the temporary name.
        error = platform::renameToTemporary(item.path, "rename", temporary);
        if (error == 0) {
            error = platform::renameNoReplace(temporary, target);
            if (error != 0)
                platform::renameNoReplace(temporary, item.path);
            else
                platform::moveCompanion(item.path, target);
        }
    }
    if (error == EEXIST)
        return platform::failWith(dupFNErr, QStringLiteral("Another item already has that name"));
    if (error != 0)
        return platform::failWithErrno(error, QStringLiteral("Cannot rename the item"));
    return platform::referenceAfterMove(target, newRef);
}

// Swaps the directory entries and then the two table records. The references returned by
// referenceToItem at the end are not used; the calls are made to record each identity under its
// new path. The statuses read before the exchange still serve, as a rename changes neither device
// nor inode.
OSErr FSExchangeObjects(const FSRef &first, const FSRef &second)
{
    ReferencedItem a;
    ReferencedItem b;
    if (const OSErr error = platform::resolveReference(first, a); error != noErr)
        return platform::failWith(error, QStringLiteral("The first file is gone"));
    if (const OSErr error = platform::resolveReference(second, b); error != noErr)
        return platform::failWith(error, QStringLiteral("The second file is gone"));
    if (a.status.type == NSFileType::Directory || b.status.type == NSFileType::Directory)
        return platform::failWith(notAFileErr, QStringLiteral("Only files can exchange their contents"));
    // Both references lead to one path, so there is nothing to swap.
    if (a.path == b.path)
        return noErr;
    if (const int error = platform::exchangeItems(a.path, b.path); error != 0) {
        if (error == EXDEV)
            return platform::failWith(diffVolErr, QStringLiteral("The two files are on different volumes"));
        return platform::failWithErrno(error, QStringLiteral("Cannot exchange the files"));
    }
    // Each object is now at the other's path.
    platform::referenceToItem({b.path, a.status});
    platform::referenceToItem({a.path, b.status});
    return noErr;
}
