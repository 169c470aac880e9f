#pragma once
// The Resource Manager's layout of a resource fork, read and written: what a
// custom icon ("icns" -16455) or an alias file ("alis" 0) keeps there.
//
// Layout (big-endian): a 16-byte header (data offset, map offset, data
// length, map length); the data, each resource as a 4-byte length and its
// bytes; the map: 16 bytes, 4 + 2 + 2 unused, the offsets of the type list
// and the name list (from the map's start); the type list: the number of
// types less one, then per type its code, its number of resources less one
// and the offset of its references (from the type list's start); each
// reference: id, name offset (-1: none), attributes, a 3-byte data offset
// (from the data's start) and 4 unused bytes; the names as Pascal strings.
//
// The decoder trusts nothing: every offset and length must lie inside the
// fork, the map inside its stated length, at most 16 MiB in all (the
// Resource Manager's own limit) and one resource per type and id.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace platform {

constexpr qsizetype kResourceForkMaxBytes = 16 * 1024 * 1024;

struct Resource {
    OSType type = 0;
    qint16 id = 0;
    QByteArray name; // Mac OS Roman bytes, at most 255; empty for none
    quint8 attributes = 0;
    QByteArray data;
    friend bool operator==(const Resource &, const Resource &) = default;
};

// Every resource, types in map order; nullopt for a malformed fork. An
// empty fork holds no resources.
std::optional<std::vector<Resource>> decodeResourceFork(const QByteArray &fork);

// The data of one resource, or nullopt.
std::optional<QByteArray> resourceInFork(const QByteArray &fork, OSType type, qint16 id);

// A fork holding the resources (grouped by type in order of first
// appearance); nullopt when they do not fit the layout (over 16 MiB, a name
// over 255 bytes, two of one type and id).
std::optional<QByteArray> encodeResourceFork(const std::vector<Resource> &resources);

} // namespace platform
