/*
 * Answers questions about volumes by going from a path to its volume number and from there to a
 * file-system identifier, which the predicates test. Failures travel along as the two not-found
 * values, so a predicate's answer for an unknown volume follows from the identifiers it lists.
 */
#include "helpers/TNUtils/Volumes.h"

#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNCoreUtils/PathsAndNames.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/files/FileManagerErrors.h"

namespace TNUtils {

namespace {

QString pathOfURL(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

} // namespace

FSVolumeRefNum tnVolumeRefNumOfPath(const QString &path)
{
    FSRef ref;
    FSCatalogInfo info;
    if (!QFPathGetFSRef(path, &ref, false) || FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr) != noErr)
        return kVolumeRefNumNotFound;
    return info.volume;
}

quint16 tnFilesystemIDForPath(const QString &path)
{
    FSVolumeInfo info;
    // A path without an item passes kVolumeRefNumNotFound into this call, so the result relies on
    // no mount having that number.
    if (FSGetVolumeInfo(tnVolumeRefNumOfPath(path), 0, nullptr, kFSVolInfoFSInfo, &info, nullptr, nullptr) != noErr)
        return kFilesystemIDNotFound;
    return info.filesystemID;
}

bool tnPathIsOnDOSVolume(const QString &path)
{
    return tnFilesystemIDForPath(path) == kFileSystemIDMSDOS;
}

bool QFPathSupportsCustomIcons(const QString &path)
{
    const quint16 id = tnFilesystemIDForPath(path);
    return id == kFileSystemIDHFS || id == kFileSystemIDAppleShare || id == kFileSystemIDMSDOS || id == kFileSystemIDLinux;
}

bool QFPathHasInexactTime(const QString &path)
{
    const quint16 id = tnFilesystemIDForPath(path);
    // Negated, so an identifier outside the list, kFilesystemIDNotFound included, answers true; in
    // QFPathSupportsCustomIcons the same identifier answers false.
    return !(id == kFileSystemIDHFS || id == kFileSystemIDAppleShare || id == kFileSystemIDLinux);
}

bool tnPathIsOnIDisk(const QString &path)
{
    const FSVolumeRefNum volume = tnVolumeRefNumOfPath(path);
    if (volume == kVolumeRefNumNotFound)
        return false;
    const std::optional<QUrl> url = tnURLForVolume(volume);
    return url && TNCoreUtils::QFCURLIsOnIDisk(*url);
}

std::optional<QUrl> tnURLForVolume(FSVolumeRefNum volume)
{
    QUrl url;
    if (FSCopyURLForVolume(volume, url) != noErr)
        return std::nullopt;
    return url;
}

std::optional<QString> QFVolumeURLGetPath(const QUrl &volumeURL)
{
    // Volumes are numbered from 1, and only nsvErr ends the loop. Any other error skips that
    // index, so one unreadable mount does not hide those after it.
    for (qsizetype index = 1;; ++index) {
        FSRef root;
        const OSErr error = FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, nullptr, kFSVolInfoNone, nullptr, nullptr, &root);
        if (error == nsvErr)
            return std::nullopt;
        FSCatalogInfo info;
        if (error != noErr || FSGetCatalogInfo(root, kFSCatInfoVolume, &info, nullptr, nullptr) != noErr)
            continue;
        // A volume without a URL gives nullopt here, which equals no QUrl, not even an empty one.
        if (tnURLForVolume(info.volume) == volumeURL)
            return TNCoreUtils::QFCPathWithFSRef(&root);
    }
}

bool QFURLSupportsCustomIcons(const QUrl &url)
{
    return TNCoreUtils::QFCURLIsOnIDisk(url) || QFPathSupportsCustomIcons(pathOfURL(url));
}

bool QFURLHasInexactTime(const QUrl &url)
{
    // The online-disk test comes first and settles the answer, so the path part of such a URL is
    // not looked up among the local mounts.
    return !TNCoreUtils::QFCURLIsOnIDisk(url) && QFPathHasInexactTime(pathOfURL(url));
}

} // namespace TNUtils
