#pragma once
// Special folders, where Linux software keeps the same things:
//
// - the user's Library folder is $HOME/Library (the preference domains are
//   already in $HOME/Library/Preferences), its Logs folder
//   $HOME/Library/Logs; both private to the user (0700) when made here;
// - the user's temporary directory (NSTemporaryDirectory) is $TMPDIR when
//   that names a folder, else /tmp, as for every Linux program;
// - the user's temporary-items folder is "TemporaryItems" in the user's
//   runtime folder ($XDG_RUNTIME_DIR, private to the user and emptied when
//   the session ends), or, without one, "TemporaryItems-<uid>" in the
//   temporary directory;
// - a volume's temporary-items folder is ".TemporaryItems-<uid>" at its
//   mount point, named like the volume's Trash (".Trash-<uid>").
// A folder this platform makes in a place others can write is made private
// (0700) and used only while it is a real folder (not a link) that the user
// owns and no one else may enter.
//
// The Trash is the freedesktop Trash of Trash.h: the user's own, or a
// volume's; it is found here only when it exists (the Trash is made when an
// item first goes to it).

#include "platform/files/FSRef.h"

#include <QString>

#include <optional>

constexpr FSVolumeRefNum kOnAppropriateDisk = -32767;
constexpr FSVolumeRefNum kUserDomain = -32763;

constexpr OSType kTemporaryFolderType = fourCharCode("temp");
constexpr OSType kTrashFolderType = fourCharCode("trsh");
constexpr OSType kDomainLibraryFolderType = fourCharCode("dlib");
constexpr OSType kLogsFolderType = fourCharCode("logs");

// The folder of that type, for the user (kUserDomain; kOnAppropriateDisk is
// the same) or on the volume of that number (temporary items and the
// Trash).
// createFolder makes it when it is missing. fnfErr when it is missing and
// not to be made, paramErr for a type or domain this platform has no folder
// of, permErr for one that another user holds. The reason is kept
// (FileManagerFailure.h).
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, bool createFolder, FSRef &foundRef);

// The user's temporary directory (no trailing separator).
QString NSTemporaryDirectory();

namespace platform {

// The path FSFindFolder finds (or makes), or nullopt.
std::optional<QString> findFolderPath(FSVolumeRefNum vRefNum, OSType folderType, bool createFolder);

} // namespace platform
