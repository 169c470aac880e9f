/*
 * Picks the Trash or temporary-items folder that belongs with an item. A path is standardised and
 * turned into a volume number, and comparing that number with the home folder's decides between
 * the user's own folder and one on the item's volume.
 */
#include "helpers/TNUtils/SpecialFolders.h"

#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNUtils/Volumes.h"
#include "platform/files/SpecialFolders.h"
#include "platform/foundation/PathStandardization.h"

namespace TNUtils {

std::optional<QString> tnTrashFolderPathOfPath(const QString &path)
{
    const FSVolumeRefNum volume = tnVolumeRefNumOfPath(stringByStandardizingPath(path));
    // This check must precede the comparison with the home folder's volume: were that one not
    // found either, both numbers would be kVolumeRefNumNotFound, compare equal and select the
    // user's folder.
    if (volume == kVolumeRefNumNotFound)
        return std::nullopt;
    const FSVolumeRefNum where = volume == tnVolumeRefNumOfPath(NSHomeDirectory()) ? kUserDomain : volume;
    FSRef folder;
    if (FSFindFolder(where, kTrashFolderType, false, folder) != noErr)
        return std::nullopt;
    return TNCoreUtils::QFCPathWithFSRef(&folder);
}

std::optional<QString> tnTemporaryItemsFolderPathOfPath(const QString &path)
{
    const FSVolumeRefNum volume = tnVolumeRefNumOfPath(stringByStandardizingPath(path));
    if (volume == kVolumeRefNumNotFound)
        return std::nullopt;
    if (volume == tnVolumeRefNumOfPath(NSHomeDirectory()))
        return NSTemporaryDirectory();
    FSRef folder;
    if (FSFindFolder(volume, kTemporaryFolderType, true, folder) != noErr)
        return std::nullopt;
    return TNCoreUtils::QFCPathWithFSRef(&folder);
}

std::optional<QString> tnTemporaryItemsFolderPath()
{
    FSRef folder;
    if (FSFindFolder(kUserDomain, kTemporaryFolderType, true, folder) != noErr)
        return std::nullopt;
    return TNCoreUtils::QFCPathWithFSRef(&folder);
}

} // namespace TNUtils
