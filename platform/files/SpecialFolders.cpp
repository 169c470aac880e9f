/*
 * Maps a volume or domain number and a folder type to a path, and makes the folder when asked and
 * when the type allows it. findFolder does the choosing for both public lookups: one turns the
 * path into an FSRef, the other returns it as a string. Temporary-items folders go through a
 * strict ownership check, Library and Logs through a simpler one that makes missing parents, and
 * the Trash is looked up but not made. Errors are recorded where they are found and passed up as
 * codes.
 */
#include "platform/files/SpecialFolders.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/Trash.h"
#include "platform/files/Volumes.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/PrivateFolders.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// EEXIST is no failure here, but a folder that was there before must pass the same test as a new
// one. The lstat comes first so that a missing folder is reported as missing, with its errno, and
// not as one that belongs to someone else.
OSErr privateFolder(const QByteArray &path, bool create)
{
    if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return platform::failWithErrno(errno, QStringLiteral("Cannot make the folder"));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return platform::failWithErrno(errno, QStringLiteral("No such folder"));
    if (!platform::isPrivateFolder(path))
        return platform::failWith(permErr, QStringLiteral("The folder is not the user's own, or is open to others"));
    return noErr;
}

// A folder in the user's home: made with its parents, private when new.
OSErr homeFolder(const QByteArray &path, bool create)
{
    // A folder already there is taken with whatever mode it has.
    if (isFolder(path))
        return noErr;
    if (!create)
        return platform::failWith(fnfErr, QStringLiteral("No such folder"));
    const QByteArray parent = platform::parentOfPath(path);
    // Goes up until a folder exists, then makes the missing ones from the top down: for
    // Library/Logs in a new home, Library first, then Logs. The test for a parent equal to the
    // path ends the climb at the root.
    if (parent != path && !isFolder(parent)) {
        if (const OSErr error = homeFolder(parent, true); error != noErr)
            return error;
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return platform::failWithErrno(errno, QStringLiteral("Cannot make the folder"));
    return noErr;
}

QByteArray userLibrary()
{
    return QFile::encodeName(NSHomeDirectory()) + "/Library";
}

QByteArray userTemporaryItems()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is absolute and private; the fallback may be shared
    // by all users, so its name carries the user's number.
    if (runtime.startsWith('/') && platform::isPrivateFolder(runtime))
        return platform::childOfPath(runtime, "TemporaryItems");
    const QByteArray temporary = QFile::encodeName(NSTemporaryDirectory());
    return platform::childOfPath(temporary, "TemporaryItems-" + QByteArray::number(::geteuid()));
}

OSErr volumeTemporaryItems(FSVolumeRefNum vRefNum, QByteArray &path)
{
    const std::optional<platform::MountedVolume> volume = platform::volumeWithRefNum(vRefNum);
    if (!volume)
        return platform::failWith(nsvErr, QStringLiteral("No volume has that number"));
    path = platform::childOfPath(volume->mountPoint, ".TemporaryItems-" + QByteArray::number(::geteuid()));
    return noErr;
}

OSErr existingTrash(const QString &folderOnVolume, QByteArray &path)
{
    const std::optional<QString> trash = platform::existingTrashFolder(folderOnVolume);
    if (!trash)
        return platform::failWith(fnfErr, QStringLiteral("The volume has no Trash yet"));
    path = QFile::encodeName(*trash);
    return noErr;
}

// Sets path before the folder is checked or made, so the path means something only when the result
// is noErr.
OSErr findFolder(FSVolumeRefNum vRefNum, OSType folderType, bool createFolder, QByteArray &path)
{
    // The two domain constants are negative like volume numbers, so they are handled before the
    // volume range is tested.
    if (vRefNum == kUserDomain || vRefNum == kOnAppropriateDisk) {
        switch (folderType) {
        case kTemporaryFolderType:
            path = userTemporaryItems();
            return privateFolder(path, createFolder);
        case kDomainLibraryFolderType:
            path = userLibrary();
            return homeFolder(path, createFolder);
        case kLogsFolderType:
            path = userLibrary() + "/Logs";
            return homeFolder(path, createFolder);
        case kTrashFolderType:
            // createFolder has no effect for the Trash, here or on a volume.
            return existingTrash(NSHomeDirectory(), path);
        default:
            return platform::failWith(paramErr, QStringLiteral("The user has no folder of that type here"));
        }
    }
    if (vRefNum < 0 && vRefNum >= platform::kLowestVolumeRefNum && folderType == kTrashFolderType) {
        const std::optional<platform::MountedVolume> volume = platform::volumeWithRefNum(vRefNum);
        if (!volume)
            return platform::failWith(nsvErr, QStringLiteral("No volume has that number"));
        return existingTrash(QFile::decodeName(volume->mountPoint), path);
    }
    if (vRefNum < 0 && vRefNum >= platform::kLowestVolumeRefNum && folderType == kTemporaryFolderType) {
        if (const OSErr error = volumeTemporaryItems(vRefNum, path); error != noErr)
            return error;
        return privateFolder(path, createFolder);
    }
    return platform::failWith(paramErr, QStringLiteral("No folder of that type on that volume or domain"));
}

} // namespace

QString NSTemporaryDirectory()
{
    QString folder = QFile::decodeName(qgetenv("TMPDIR"));
    if (folder.startsWith(u'/') && isFolder(QFile::encodeName(folder))) {
        folder = stringByStandardizingPath(folder);
        return folder;
    }
    return QStringLiteral("/tmp");
}

namespace platform {

std::optional<QString> findFolderPath(FSVolumeRefNum vRefNum, OSType folderType, bool createFolder)
{
    QByteArray path;
    if (findFolder(vRefNum, folderType, createFolder, path) != noErr)
        return std::nullopt;
    return QFile::decodeName(path);
}

} // namespace platform

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, bool createFolder, FSRef &foundRef)
{
    // Cleared first, so a failed lookup does not leave an earlier item in it.
    foundRef = FSRef {};
    QByteArray path;
    if (const OSErr error = findFolder(vRefNum, folderType, createFolder, path); error != noErr)
        return error;
    return FSPathMakeRef(QFile::decodeName(path), foundRef);
}
