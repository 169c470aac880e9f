#pragma once
// Moving, renaming and exchanging items without ever replacing another.
//
// A move is the rename that never replaces (ItemMove.h: renameat2 with
// RENAME_NOREPLACE, or a hard link and an unlink): an item already at the
// target makes it fail (dupFNErr), whatever races with it. Where that cannot
// be done (a folder, or a file system without hard links, lacking the
// flag), a placeholder is made at the target first (O_EXCL, or mkdir for a
// folder), which only this process can have made, and the item is renamed
// over it: a rename replaces only that empty placeholder.
//
// An exchange is renameat2 with RENAME_EXCHANGE, one atomic step. Where the
// file system lacks it, the first item goes to a free temporary name beside
// it, the second to the first's name, and the first to the second's, each
// step never replacing anything; a failed step undoes the ones before it.
//
// Items stay on their volume (diffVolErr otherwise), and an item's
// AppleDouble companion ("._name") goes with it.

#include "platform/files/FSRef.h"

#include <QByteArray>

namespace platform {

// 0 or an errno value: EEXIST when something is at the target, EXDEV when
// the target is on another volume.
int renameNoReplace(const QByteArray &from, const QByteArray &to);

// 0 or an errno value.
int exchangeItems(const QByteArray &first, const QByteArray &second);

// The fallbacks, for file systems without the renameat2 flags; exposed so
// that tests run them on any file system.
int renameNoReplaceByPlaceholder(const QByteArray &from, const QByteArray &to);
int exchangeItemsStepwise(const QByteArray &first, const QByteArray &second);

} // namespace platform

// Moves the item into the folder destDirectory names, under its own name.
// dupFNErr when the folder holds an item of that name, diffVolErr when the
// folder is on another volume. *newRef, when given, names the moved item.
OSErr FSMoveObject(const FSRef &ref, const FSRef &destDirectory, FSRef *newRef);

// Renames the item inside its folder; name is a File Manager name ('/'
// where the POSIX name has ':'). bdNamErr for an empty name, ".", "..", or
// one holding NUL or ':' (a '/' of the POSIX name); dupFNErr when another
// item has the name. A change of case alone works on file systems that
// ignore case too. The text-encoding hint is not needed: names are UTF-16.
OSErr FSRenameUnicode(const FSRef &ref, qsizetype nameLength, const UniChar *name, TextEncoding textEncodingHint,
    FSRef *newRef);

// Exchanges the two files' contents: afterwards each name holds what the
// other held, with its attributes and dates. Linux exchanges the directory
// entries, so each reference follows its data to the other name (the
// Mac's keep their names). notAFileErr for a folder, diffVolErr for items on
// two volumes.
OSErr FSExchangeObjects(const FSRef &first, const FSRef &second);
