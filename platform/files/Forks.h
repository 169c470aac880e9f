#pragma once
// Forks of a file, for reading. The data fork is the file's contents (a
// symbolic link's is its target text); the resource fork is the
// "com.apple.ResourceFork" attribute (ExtendedAttributes.h), which every
// file has, empty when the attribute is missing, as on the Mac's own disks.
// Folders have no forks (notAFileErr).
//
// An open fork is known by its number until it is closed; numbers are never
// reused within a process, so a closed number stays closed (rfNumErr). Any
// thread may use them.

#include "platform/files/FSRef.h"

using FSIORefNum = qint32;

constexpr qint8 fsRdPerm = 1;

// Where a read starts: at the mark (offset ignored), from the start, from
// the end, or from the mark.
constexpr quint16 fsAtMark = 0;
constexpr quint16 fsFromStart = 1;
constexpr quint16 fsFromLEOF = 2;
constexpr quint16 fsFromMark = 3;

void FSGetDataForkName(HFSUniStr255 &dataForkName);         // the empty name
void FSGetResourceForkName(HFSUniStr255 &resourceForkName); // "RESOURCE_FORK"

// Opens the named fork of the referenced file for reading (fsRdPerm; other
// permissions are paramErr). errFSForkNotFound for another fork name.
OSErr FSOpenFork(const FSRef &ref, qsizetype forkNameLength, const UniChar *forkName, qint8 permissions,
    FSIORefNum &forkRefNum);

OSErr FSGetForkSize(FSIORefNum forkRefNum, qint64 &forkSize);

// Reads requestCount bytes from the position, or as many as are left:
// eofErr when the end came first (the bytes read are still counted), posErr
// for a position before the start. The mark moves past what was read. A
// read is never short but at the end of the fork.
OSErr FSReadFork(FSIORefNum forkRefNum, quint16 positionMode, qint64 positionOffset, quint64 requestCount,
    void *buffer, quint64 *actualCount);

OSErr FSCloseFork(FSIORefNum forkRefNum);
