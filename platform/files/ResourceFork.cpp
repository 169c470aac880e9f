/*
 * Turns the bytes of a classic Mac OS resource fork into a list of resources and back. Decoding
 * checks the header first, cuts out the map, then goes from the type list to each type's
 * references and from there to the data and the name; the first bad offset gives up the whole
 * fork. Encoding groups the resources by type, grows data and names side by side while it fills a
 * map of known size, and joins the parts at the end. Nothing is shared between calls, and the byte
 * helpers depend on their callers for the bounds.
 */
#include "platform/files/ResourceFork.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace platform {

namespace {

constexpr qsizetype kHeaderSize = 16;
constexpr qsizetype kMapHeaderSize = 28;
constexpr qsizetype kTypeEntrySize = 8;
constexpr qsizetype kReferenceSize = 12;
// Where the Resource Manager puts the data: after the header and the
// 240 bytes it keeps for the system.
constexpr quint32 kDataOffset = 256;

quint32 be32(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

quint16 be16(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

// Subtracting after the first test keeps the sum offset + length from being formed, so it cannot
// wrap. With size 256, offset 250 and length 10 fail, since 10 is more than the 6 left.
bool fits(quint64 offset, quint64 length, quint64 size)
{
    return offset <= size && length <= size - offset;
}

void put32(QByteArray &bytes, qsizetype offset, quint32 value)
{
    qToBigEndian(value, bytes.data() + offset);
}

void put16(QByteArray &bytes, qsizetype offset, quint16 value)
{
    qToBigEndian(value, bytes.data() + offset);
}

} // namespace

std::optional<std::vector<Resource>> decodeResourceFork(const QByteArray &fork)
{
    std::vector<Resource> resources;
    if (fork.isEmpty())
        return resources;
    const quint64 size = quint64(fork.size());
    if (fork.size() < kHeaderSize || fork.size() > kResourceForkMaxBytes)
        return std::nullopt;
    const quint32 dataOffset = be32(fork, 0);
    const quint32 mapOffset = be32(fork, 4);
    const quint32 dataLength = be32(fork, 8);
    const quint32 mapLength = be32(fork, 12);
    // A map of at least 28 bytes makes the two reads at 24 and 26 below valid without checks of
    // their own.
    if (!fits(dataOffset, dataLength, size) || !fits(mapOffset, mapLength, size) || mapLength < kMapHeaderSize)
        return std::nullopt;
    // Everything below is read inside the map alone.
    const QByteArray map = fork.mid(mapOffset, mapLength);
    const quint16 typeListOffset = be16(map, 24);
    const quint16 nameListOffset = be16(map, 26);
    if (!fits(typeListOffset, 2, mapLength))
        return std::nullopt;
    const quint16 typeCountLessOne = be16(map, typeListOffset);
    // The stored number is one less than the count, so 0 means one type and 0xFFFF, which is -1 in
    // 16 bits, means none.
    const qsizetype typeCount = typeCountLessOne == 0xFFFF ? 0 : qsizetype(typeCountLessOne) + 1;
    if (!fits(quint64(typeListOffset) + 2, quint64(typeCount) * kTypeEntrySize, mapLength))
        return std::nullopt;
    QSet<QPair<OSType, qint16>> seen;
    for (qsizetype t = 0; t < typeCount; ++t) {
        const qsizetype entry = typeListOffset + 2 + t * kTypeEntrySize;
        const OSType type = be32(map, entry);
        const qsizetype count = qsizetype(be16(map, entry + 4)) + 1;
        // Counted from the type list, not from the map: with the list at 28 and one type, the list
        // takes 2 + 8 bytes, the stored offset is 10 and the references start at 38.
        const quint64 references = quint64(typeListOffset) + be16(map, entry + 6);
        if (!fits(references, quint64(count) * kReferenceSize, mapLength))
            return std::nullopt;
        for (qsizetype r = 0; r < count; ++r) {
            const qsizetype reference = qsizetype(references) + r * kReferenceSize;
            Resource resource;
            resource.type = type;
            resource.id = qint16(be16(map, reference));
            const quint16 nameOffset = be16(map, reference + 2);
            resource.attributes = quint8(map[reference + 4]);
            // One 32-bit word holds the attributes in its top byte and the offset in the other
            // three: 0x20000100 is attributes 0x20 and offset 0x100.
            const quint32 offset = be32(map, reference + 4) & 0x00FFFFFF;
            // The length word must lie in the data before it can be read, and only then can the
            // bytes it announces be checked.
            if (!fits(offset, 4, dataLength))
                return std::nullopt;
            const quint32 length = be32(fork, dataOffset + offset);
            if (!fits(quint64(offset) + 4, length, dataLength))
                return std::nullopt;
            resource.data = fork.mid(qsizetype(dataOffset) + offset + 4, length);
            if (nameOffset != 0xFFFF) {
                const quint64 name = quint64(nameListOffset) + nameOffset;
                // The length byte is checked first; the second test reads it, so the order
                // matters.
                if (!fits(name, 1, mapLength) || !fits(name + 1, quint8(map[qsizetype(name)]), mapLength))
                    return std::nullopt;
                resource.name = map.mid(qsizetype(name) + 1, quint8(map[qsizetype(name)]));
            }
            if (seen.contains({type, resource.id}))
                return std::nullopt;
            seen.insert({type, resource.id});
            resources.push_back(std::move(resource));
        }
    }
    return resources;
}

// Decodes the whole fork, so damage in an unrelated resource also gives nullopt, the same answer
// as for a resource that is not there.
std::optional<QByteArray> resourceInFork(const QByteArray &fork, OSType type, qint16 id)
{
    const std::optional<std::vector<Resource>> resources = decodeResourceFork(fork);
    if (!resources)
        return std::nullopt;
    for (const Resource &resource : *resources) {
        if (resource.type == type && resource.id == id)
            return resource.data;
    }
    return std::nullopt;
}

std::optional<QByteArray> encodeResourceFork(const std::vector<Resource> &resources)
{
    // Types in order of first appearance, each with its resources.
    std::vector<std::pair<OSType, std::vector<const Resource *>>> types;
    QSet<QPair<OSType, qint16>> seen;
    for (const Resource &resource : resources) {
        if (resource.name.size() > 255 || seen.contains({resource.type, resource.id}))
            return std::nullopt;
        seen.insert({resource.type, resource.id});
        auto found = std::find_if(types.begin(), types.end(), [&](const auto &t) { return t.first == resource.type; });
        if (found == types.end())
            types.push_back({resource.type, {&resource}});
        else
            found->second.push_back(&resource);
    }
    if (types.size() > 0x10000)
        return std::nullopt;

    QByteArray data;
    QByteArray names;
    const qsizetype typeListSize = 2 + qsizetype(types.size()) * kTypeEntrySize;
    const qsizetype referenceCount = qsizetype(resources.size());
    // Offsets are known before the names are: one type with one resource gives 28 + 10 + 12 = 50
    // bytes, and the names, appended last, start at 50. Zero filling leaves the unused fields at
    // 0.
    QByteArray map(kMapHeaderSize + typeListSize + referenceCount * kReferenceSize, '\0');
    put16(map, 24, kMapHeaderSize);
    put16(map, 26, quint16(map.size() > 0xFFFF ? 0 : map.size()));
    put16(map, kMapHeaderSize, types.empty() ? 0xFFFF : quint16(types.size() - 1));
    qsizetype referenceAt = kMapHeaderSize + typeListSize;
    for (size_t t = 0; t < types.size(); ++t) {
        const qsizetype entry = kMapHeaderSize + 2 + qsizetype(t) * kTypeEntrySize;
        const auto &[type, members] = types[t];
        if (members.size() > 0x10000 || referenceAt - kMapHeaderSize > 0xFFFF)
            return std::nullopt;
        put32(map, entry, type);
        put16(map, entry + 4, quint16(members.size() - 1));
        put16(map, entry + 6, quint16(referenceAt - kMapHeaderSize));
        for (const Resource *resource : members) {
            // The sizes so far are where this resource's data and name will start. The data offset
            // has 24 bits, and the name offset 16 with 0xFFFF kept for no name, so 0xFFFE is the
            // last usable one.
            if (data.size() > 0xFFFFFF || names.size() > 0xFFFE)
                return std::nullopt;
            put16(map, referenceAt, quint16(resource->id));
            put16(map, referenceAt + 2, resource->name.isEmpty() ? 0xFFFF : quint16(names.size()));
            put32(map, referenceAt + 4, (quint32(resource->attributes) << 24) | quint32(data.size()));
            if (!resource->name.isEmpty())
                names += char(resource->name.size()) + resource->name;
            char length[4];
            qToBigEndian(quint32(resource->data.size()), length);
            data.append(length, 4);
            data.append(resource->data);
            referenceAt += kReferenceSize;
        }
    }
    // Tested before the names are added, because the 16-bit offset of the name list is the size of
    // the map without them.
    if (map.size() > 0xFFFF)
        return std::nullopt;
    map += names;
    const qsizetype total = kDataOffset + data.size() + map.size();
    if (total > kResourceForkMaxBytes)
        return std::nullopt;
    QByteArray fork(kDataOffset, '\0');
    const quint32 mapOffset = quint32(kDataOffset + data.size());
    put32(fork, 0, kDataOffset);
    put32(fork, 4, mapOffset);
    put32(fork, 8, quint32(data.size()));
    put32(fork, 12, quint32(map.size()));
    // The map starts with a copy of the header, as the Resource Manager writes it.
    map.replace(0, kHeaderSize, fork.left(kHeaderSize));
    return fork + data + map;
}

} // namespace platform
