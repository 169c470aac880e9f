#include "platform/appleevents/AEFlatten.h"

#include "platform/appleevents/AEErrors.h"

#include <QtEndian>

// Layout, every integer big-endian:
//
//   message    := magic "AEDF", version (u16, 1), descriptor
//   descriptor := kind (u8), descriptor type (u32), body by kind:
//     0 bytes   length (u32), the bytes
//     1 list    count (u32), count descriptors
//     2 record  count (u32), count entries
//     3 event   event class (u32), event ID (u32), return ID (i16),
//               transaction ID (i32), address type (u32), address length
//               (u32), the address bytes, count (u32), count entries
//   entry      := keyword (u32), descriptor
//
// The kind numbers are the indexes of platform::AEContent's alternatives.
// Nothing in a message is trusted: nesting is bounded, a message must end
// exactly where its descriptor does, a length must fit in the bytes that
// remain, and a count must fit in what remains once the items that enclosing
// lists and records counted but have not read yet are set aside, at the
// fewest bytes each can take. Without that, every list of a nest could claim
// the same bytes again.
//
// Memory follows what has been read, never what a count claims: lists and
// records grow item by item. Every descriptor read took at least 9 bytes of
// the message and every entry 13. A descriptor takes 88 bytes in its list
// (an entry 96), and a list grows by doubling, so it holds at most twice
// that, three times while it moves to a larger block; a descriptor's bytes
// are a copy of those read in a heap block at most 48 bytes larger. The
// worst is a list of one-byte descriptors as it moves: 3 * 88 + 1 + 48 bytes
// held for 10 read. So decoding holds less than 32 bytes per byte of the
// message (kAEUnflattenBytesPerMessageByte; 512 MiB for the largest one),
// and its work is linear in the message's size.

namespace {

constexpr char kMagic[4] = {'A', 'E', 'D', 'F'};
constexpr quint16 kVersion = 1;

enum Kind : quint8 { Bytes = 0, List = 1, Record = 2, Event = 3 };
static_assert(std::variant_size_v<platform::AEContent> == 4);
static_assert(std::is_same_v<std::variant_alternative_t<Bytes, platform::AEContent>, QByteArray>);
static_assert(std::is_same_v<std::variant_alternative_t<List, platform::AEContent>, platform::AEItems>);
static_assert(std::is_same_v<std::variant_alternative_t<Record, platform::AEContent>, platform::AEEntries>);
static_assert(std::is_same_v<std::variant_alternative_t<Event, platform::AEContent>, platform::AEEventContent>);

// The fewest bytes a descriptor or an entry can take: what a count may claim.
constexpr qsizetype kMinimumDescriptorSize = 1 + 4 + 4;
constexpr qsizetype kMinimumEntrySize = 4 + kMinimumDescriptorSize;
static_assert(sizeof(AEDesc) <= 88 && sizeof(AEKeyDesc) <= 96, "the memory bound above counts on these sizes");

class Writer {
public:
    explicit Writer(QByteArray &buffer) : m_buffer(buffer) {}

    void header()
    {
        m_buffer.append(kMagic, sizeof kMagic);
        integer(kVersion);
    }

    bool descriptor(const AEDesc &desc, int depth)
    {
        if (depth > platform::kAEDescriptorDepthLimit || m_buffer.size() > platform::kAEFlattenedSizeLimit)
            return false;
        m_buffer.append(char(desc.content.index()));
        integer(desc.descriptorType);
        return std::visit([this, depth](const auto &content) { return body(content, depth); }, desc.content);
    }

private:
    bool body(const QByteArray &bytes, int) { return data(bytes); }

    bool body(const platform::AEItems &items, int depth)
    {
        integer(quint32(items.size()));
        for (const AEDesc &item : items) {
            if (!descriptor(item, depth + 1))
                return false;
        }
        return true;
    }

    bool body(const platform::AEEntries &entries, int depth)
    {
        integer(quint32(entries.size()));
        for (const AEKeyDesc &entry : entries) {
            integer(entry.descKey);
            if (!descriptor(entry.descContent, depth + 1))
                return false;
        }
        return true;
    }

    bool body(const platform::AEEventContent &event, int depth)
    {
        integer(event.eventClass);
        integer(event.eventID);
        integer(event.returnID);
        integer(event.transactionID);
        integer(event.addressType);
        return data(event.address) && body(event.parameters, depth);
    }

    bool data(const QByteArray &bytes)
    {
        if (bytes.size() > platform::kAEFlattenedSizeLimit - m_buffer.size())
            return false;
        integer(quint32(bytes.size()));
        m_buffer.append(bytes);
        return true;
    }

    template <typename Integer>
    void integer(Integer value)
    {
        char bytes[sizeof(Integer)];
        qToBigEndian(value, bytes);
        m_buffer.append(bytes, sizeof bytes);
    }

    QByteArray &m_buffer;
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_position == m_bytes.size(); }

    bool header()
    {
        QByteArrayView magic;
        quint16 version = 0;
        return bytes(sizeof kMagic, magic) && magic == QByteArrayView(kMagic, sizeof kMagic)
            && integer(version) && version == kVersion;
    }

    bool descriptor(AEDesc &desc, int depth)
    {
        quint8 kind = 0;
        if (depth > platform::kAEDescriptorDepthLimit || !integer(kind) || !integer(desc.descriptorType))
            return false;
        switch (kind) {
        case Bytes:
            return data(desc.content.emplace<QByteArray>());
        case List:
            return items(desc.content.emplace<platform::AEItems>(), depth);
        case Record:
            return entries(desc.content.emplace<platform::AEEntries>(), depth);
        case Event:
            return event(desc.content.emplace<platform::AEEventContent>(), depth);
        default:
            return false;
        }
    }

private:
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    // A count of things that take at least minimumSize bytes each. They are
    // owed those bytes until each is read.
    bool count(qsizetype minimumSize, quint32 &count)
    {
        if (!integer(count) || qsizetype(count) > (remaining() - m_owed) / minimumSize)
            return false;
        m_owed += qsizetype(count) * minimumSize;
        return true;
    }

    bool items(platform::AEItems &items, int depth)
    {
        quint32 size = 0;
        if (!count(kMinimumDescriptorSize, size))
            return false;
        for (quint32 index = 0; index < size; ++index) {
            // Reading the item takes at least the bytes set aside for it.
            m_owed -= kMinimumDescriptorSize;
            if (!descriptor(items.emplace_back(), depth + 1))
                return false;
        }
        return true;
    }

    bool entries(platform::AEEntries &entries, int depth)
    {
        quint32 size = 0;
        if (!count(kMinimumEntrySize, size))
            return false;
        for (quint32 index = 0; index < size; ++index) {
            m_owed -= kMinimumEntrySize;
            AEKeyDesc &entry = entries.emplace_back();
            if (!integer(entry.descKey) || !descriptor(entry.descContent, depth + 1))
                return false;
        }
        return true;
    }

    bool event(platform::AEEventContent &event, int depth)
    {
        return integer(event.eventClass) && integer(event.eventID) && integer(event.returnID)
            && integer(event.transactionID) && integer(event.addressType) && data(event.address)
            && entries(event.parameters, depth);
    }

    bool data(QByteArray &data)
    {
        quint32 length = 0;
        QByteArrayView view;
        if (!integer(length) || !bytes(length, view))
            return false;
        data = view.toByteArray();
        return true;
    }

    bool bytes(quint32 length, QByteArrayView &view)
    {
        if (qsizetype(length) > remaining())
            return false;
        view = m_bytes.sliced(m_position, length);
        m_position += length;
        return true;
    }

    template <typename Integer>
    bool integer(Integer &value)
    {
        QByteArrayView view;
        if (!bytes(sizeof(Integer), view))
            return false;
        value = qFromBigEndian<Integer>(view.data());
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    // The fewest bytes that the items counted but not yet read will take;
    // never more than remain once an item's own header is read.
    qsizetype m_owed = 0;
};

} // namespace

OSErr AEFlattenDesc(const AEDesc &desc, QByteArray &buffer)
{
    QByteArray flat;
    Writer writer(flat);
    writer.header();
    if (!writer.descriptor(desc, 1) || flat.size() > platform::kAEFlattenedSizeLimit)
        return errAECorruptData;
    buffer = std::move(flat);
    return noErr;
}

OSErr AEUnflattenDesc(QByteArrayView buffer, AEDesc &result)
{
    if (buffer.size() > platform::kAEFlattenedSizeLimit)
        return errAECorruptData;
    Reader reader(buffer);
    AEDesc desc;
    if (!reader.header() || !reader.descriptor(desc, 1) || !reader.atEnd())
        return errAECorruptData;
    result = std::move(desc);
    return noErr;
}
