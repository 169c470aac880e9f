#pragma once
// The bytes of an alias: a self-contained, versioned record of one object's
// identity (see FileIdentity.h), type and canonical path.
//
// Format version 1; integers are big-endian.
//
//   offset  size  field
//        0     4  magic 0x89 'A' 'L' 'S' (a high first byte: no text passes for an alias)
//        4     2  format version, 1
//        6     1  item type, an NSFileType value (0 to 6)
//        7     1  flags: bit 0 set when the birth time is known; other bits zero
//        8     8  device, major << 32 | minor
//       16     8  inode number
//       24     8  birth time, seconds since 1970, signed; zero when unknown
//       32     4  birth time, nanoseconds below 1 000 000 000; zero when unknown
//       36     2  number n of path components (0 for the root folder)
//       38        n components, each a 2-byte length from 1 to 255 followed by
//                 that many bytes of UTF-8 holding neither NUL nor '/', and
//                 neither "." nor ".."
//
// The record ends with its last component, and the joined path ("/" and the
// components with '/' between them) is at most 4095 bytes. Every field is
// checked, so a record decodes only from exactly the bytes it encodes to.

#include "platform/files/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace platform {

struct AliasRecord {
    FileIdentity identity;
    NSFileType type = NSFileType::Unknown;
    QByteArray path; // canonical, UTF-8

    friend bool operator==(const AliasRecord &, const AliasRecord &) = default;
};

// nullopt when the record breaks the format (a path that is not canonical
// UTF-8 within the limits, an identity with birth fields but no birth time).
std::optional<QByteArray> encodeAliasRecord(const AliasRecord &record);

// nullopt for anything but a well-formed record, whatever the bytes.
std::optional<AliasRecord> decodeAliasRecord(QByteArrayView bytes);

} // namespace platform
