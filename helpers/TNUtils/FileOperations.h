#pragma once
// Changing the file system beyond removal: moving, copying, renaming,
// creating folders (plain, unique, or with a model's attributes), alias
// files, exchanging two files, protecting an item, its dates, and copying
// attributes from a model item. The receiver (the first argument) is the
// path of the item acted on; paths are absolute and standardised here.
//
// Nothing here replaces an item it was not asked to replace: moves and
// renames never overwrite (platform/files/ItemMoves.h), a rename refuses a
// new name that is not one name, and the one copy that replaces an item of
// the same name does so only once the copy is whole, never the item copied.
// Failures are false or nullopt; only the copies say why, in words.

#include "platform/files/FSRef.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace TNUtils {

// The file manager's attributes of an item, by their names. Reading gives
// every one the item has; writing sets the ones given and ignores the
// type, which cannot be set. A final symbolic link is the item itself.
inline const QString NSFileType = QStringLiteral("NSFileType"); // "NSFileTypeRegular", ...; read only
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions"); // int, 07777 bits
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate"); // QDateTime
inline const QString NSFileCreationDate = QStringLiteral("NSFileCreationDate"); // QDateTime
inline const QString NSFileOwnerAccountID = QStringLiteral("NSFileOwnerAccountID"); // uint
inline const QString NSFileGroupOwnerAccountID = QStringLiteral("NSFileGroupOwnerAccountID"); // uint
inline const QString NSFileImmutable = QStringLiteral("NSFileImmutable"); // bool: the lock

// nullopt when there is no item.
std::optional<QVariantMap> tnFileAttributesOfPath(const QString &path);
// True when every given attribute was set; the first failure stops.
bool tnChangeFileAttributes(const QString &path, const QVariantMap &attributes);

// Moving and copying.

// tnMoveToFolder, the Finder's move, is in FinderFileOperations.h.

// Moves the item into the folder under its own name; false when either is
// missing or the folder holds an item of that name. Across volumes the item
// is copied and then removed; when the original cannot be removed the
// answer is false, and the copy stays where part of the original is gone
// (nothing is lost either way).
bool tnMoveToFolder2(const QString &path, const QString &folder);

// Copies the item to the destination path, where nothing may be. Nothing on
// success; else the reason, which also goes to the system log.
std::optional<QString> tnCopyToPath(const QString &path, const QString &destination);

// Copies the item into the folder under its own name, replacing an item of
// that name there, but only once the copy is whole (until then the old item
// is left as it was). The item itself is never replaced: a copy into the
// item's own folder is refused. Nothing on success; else "Copy:
// Error-code = N" with the File Manager's status.
std::optional<QString> tnCopyToFolder(const QString &path, const QString &folder);

// Renaming.

// Gives the item the other item's name, in its own folder. True when it now
// has exactly that name; an item of that name beside it is never replaced.
bool tnRenameToNameOf(const QString &path, const QString &otherPath);

// Renames the item inside its folder; with keepExtension its extension is
// appended to the new name. A change of case alone goes through a free
// temporary name where the file system ignores case. The new path with the
// home folder as "~"; nullopt when the name is not one name (empty, ".",
// "..", or holding "/" or NUL), something else already has it, or a move
// fails (after a failed second step the item keeps its temporary name).
std::optional<QString> tnRenameTo(const QString &path, const QString &newName, bool keepExtension);

// Creating.

// True when the folder exists afterwards; missing parents are made first.
// An empty or relative path is false.
bool tnCreateFolder(const QString &path);

// A new folder at the path, or at the first free "NAME-N" beside it; the
// path made. nullopt when the parent folder cannot be written, when making
// fails for any reason but an existing item, or after 100 000 names.
std::optional<QString> tnCreateUniqueFolder(const QString &path);

// True when the folder exists afterwards; each missing folder is made with
// the values of the given attributes of the model's folder at the same
// level (the model's parent for the receiver's parent, and so on).
bool tnCreateFolderWithAttributes(const QString &path, const QStringList &keys, const QString &modelPath);

// The same with the model's settable catalog information, lock cleared.
bool tnCreateFolderWithAttributesFrom(const QString &path, const QString &modelPath);

// An alias file: a new empty file (nothing may be at the path) with the
// alias data as its resource fork and the is-alias Finder flag.
bool tnCreateAliasFileWithContent(const QString &path, const QByteArray &aliasData);

// Exchanging, protecting and dates.

// Exchanges the two files' contents in one step (neither final link
// followed). Folders are refused.
bool tnExchangeFileWith(const QString &path, const QString &otherPath);

// Clears the owner's write permission and/or sets the lock; never removes
// a protection. True when what was asked was applied.
bool tnPathSetNotWritable(const QString &path, bool notWritable, bool locked);

// Writes the given dates (the others stay as they are); a final link is
// the item itself. True when every given date was written.
bool tnSetFileModificationDate(const QString &path, const std::optional<QDateTime> &modificationDate,
    const std::optional<QDateTime> &creationDate);

// The item's modification date, a final link not followed.
std::optional<QDateTime> tnModificationDateOfPath(const QString &path);

bool tnUTCDateTime(const QDateTime &date, UTCDateTime *utcDateTime);
std::optional<QDateTime> tnDateWithUTCDateTime(const UTCDateTime &utcDateTime);

// Copying attributes from a model item (the receiver gets them).

// The model's settable catalog information, lock cleared.
bool tnSetFileAttributesFrom(const QString &path, const QString &modelPath);

// The model's values of the given attributes (those the model has).
bool tnSetFileAttributes(const QString &path, const QStringList &keys, const QString &modelPath);

// The receiver and each of its folders up to, not including, the stop path
// get the attributes of the model's item at the same level. False, with
// nothing changed, when the receiver does not lie inside the stop path.
bool tnSetFileAttributesRecurseUntilBeforeDstPath(const QString &path, const QStringList &keys,
    const QString &modelPath, const QString &stopPath);

// Copies every extended attribute of the model not in skipKeys (null: none
// skipped); all are tried even after a failure. True when all were copied.
bool tnSetExtendedFileAttributesFrom(const QString &path, const QString &modelPath, const QSet<QString> *skipKeys);

} // namespace TNUtils
