#pragma once
// The File Manager's and Memory Manager's result codes that this platform
// reports. Each call keeps its cause to itself and answers one of these.

#include "platform/foundation/MacTypes.h"

constexpr OSErr fnfErr = -43; // no such item (or it is gone)
constexpr OSErr paramErr = -50; // a malformed argument: a foreign reference, bad alias bytes, a bad name
constexpr OSErr memFullErr = -108; // a block could not be allocated
constexpr OSErr dskFulErr = -34; // no room left on the volume
constexpr OSErr nsvErr = -35; // no such volume
constexpr OSErr ioErr = -36; // the system refused for a reason of its own
constexpr OSErr bdNamErr = -37; // a name the file system cannot hold, or no text can carry (not UTF-8)
constexpr OSErr eofErr = -39; // a read reached the end of the fork
constexpr OSErr fLckdErr = -45; // the item is locked
constexpr OSErr fBsyErr = -47; // the item is in use (a mount point)
constexpr OSErr dupFNErr = -48; // an item of that name is already there
constexpr OSErr permErr = -54; // the user may not do this to the item
constexpr OSErr dirNFErr = -120; // a folder on the way is missing
constexpr OSErr diffVolErr = -1303; // the two items are on different volumes
constexpr OSErr notAFileErr = -1302; // a folder where only a file will do
constexpr OSErr errFSNotAFolder = -1407; // a file where only a folder will do
constexpr OSErr errFSOperationNotSupported = -1426; // this file system cannot do it
constexpr OSErr posErr = -40; // a position before the start of a fork
constexpr OSErr rfNumErr = -51; // no open fork has that number
constexpr OSErr errFSForkNotFound = -1409; // no fork of that name
