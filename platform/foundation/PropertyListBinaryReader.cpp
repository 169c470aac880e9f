// The binary property-list reader ("bplist00"): trailer, offset table,
// objects by reference. Every reference is expanded into its own object
// (the result is always a tree), counted against the object limit; decoded
// scalars are cached per object so a much-shared big string costs its
// decoding once. Containers are walked with an explicit stack, and a
// container met again on its own path is a reference cycle.

#include "platform/foundation/PropertyListCodec.h"

#include <cstring>
#include <limits>
#include <unordered_map>

namespace platform::plistcodec {

namespace {

constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;

// One container still being filled. For an array, count is the number of items and refs starts one
// run of references; for a dictionary, count is the number of entries and refs starts two runs,
// all the keys and then all the values.
struct Frame {
    PlistRef container;
    quint64 index; // the object's number
    quint64 refs;  // where its references start
    quint64 count;
    quint64 next = 0;
};

// Serves one read() call: the stack, the counters and the error are not reset between calls. It
// keeps a pointer into the bytes and a reference to the options, so both must outlive it.
class BinaryReader {
public:
    BinaryReader(const QByteArray &bytes, const PlistReadOptions &options)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(quint64(bytes.size())), m_options(options)
    {
    }

    PlistReadResult read();

private:
    // Keeps the first reason only, so a caller may report a broader failure after a helper has
    // already recorded the exact one. Returning false lets the bool methods end with it.
    bool fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }
    // Does no bounds check: callers must have shown that position + size lies within the data. A
    // size of at most 8 keeps the value whole.
    quint64 bigEndian(quint64 position, unsigned size) const
    {
        quint64 value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | m_data[position + i];
        return value;
    }
    bool trailer();
    bool reference(quint64 position, quint64 *index);
    bool offsetOf(quint64 index, quint64 *offset);
    bool counted(quint64 offset, quint64 unit, quint64 *count, quint64 *payload);
    PlistRef decodeScalar(quint64 offset);
    PlistRef scalar(quint64 index);
    PlistRef node(quint64 index);

    const uchar *m_data;
    quint64 m_size;
    const PlistReadOptions &m_options;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    // Where the objects end. An object, payload included, must end at or before it.
    quint64 m_tableOffset = 0;
    std::vector<Frame> m_stack;
    std::vector<bool> m_onPath;
    std::unordered_map<quint64, PlistRef> m_scalars;
    qsizetype m_expanded = 0;
    QString m_error;
};

bool BinaryReader::trailer()
{
    // Room for the header, one object byte and the trailer, 41 bytes in all; without it the
    // subtraction below could wrap.
    if (m_size < kHeaderSize + 1 + kTrailerSize)
        return fail(QStringLiteral("too short"));
    if (std::memcmp(m_data, "bplist00", 8) != 0)
        return fail(QStringLiteral("not version 00"));
    const quint64 at = m_size - kTrailerSize;
    m_offsetSize = m_data[at + 6];
    m_refSize = m_data[at + 7];
    m_objectCount = bigEndian(at + 8, 8);
    m_top = bigEndian(at + 16, 8);
    m_tableOffset = bigEndian(at + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return fail(QStringLiteral("the trailer has a bad offset or reference size"));
    if (m_objectCount == 0 || m_top >= m_objectCount)
        return fail(QStringLiteral("the trailer has a bad object count or top object"));
    if (m_tableOffset < kHeaderSize + 1 || m_tableOffset > at)
        return fail(QStringLiteral("the offset table is out of range"));
    // Dividing avoids the overflow that count * size could give. With 10 bytes before the trailer
    // and 2-byte offsets, at most 5 objects pass. This also ties the count to the file's size
    // before m_onPath is allocated from it.
    if (m_objectCount > (at - m_tableOffset) / m_offsetSize)
        return fail(QStringLiteral("the offset table does not fit before the trailer"));
    // A shift by 64 is undefined, hence the test for 8. With 1-byte references 256 objects pass,
    // as 255 >> 8 is 0, but 257 fail, as 256 >> 8 is 1.
    if (m_refSize < 8 && ((m_objectCount - 1) >> (8 * m_refSize)) != 0)
        return fail(QStringLiteral("the reference size cannot number every object"));
    m_onPath.assign(m_objectCount, false);
    return true;
}

bool BinaryReader::offsetOf(quint64 index, quint64 *offset)
{
    *offset = bigEndian(m_tableOffset + index * m_offsetSize, m_offsetSize);
    if (*offset < kHeaderSize || *offset >= m_tableOffset)
        return fail(QStringLiteral("object %1 has an offset out of range").arg(index));
    return true;
}

bool BinaryReader::reference(quint64 position, quint64 *index)
{
    *index = bigEndian(position, m_refSize);
    if (*index >= m_objectCount)
        return fail(QStringLiteral("a reference to object %1 of %2").arg(*index).arg(m_objectCount));
    return true;
}

// The count of a data, string, array or dictionary object (in its marker, or
// as an integer after it), and where its payload starts; the payload of
// count * unit bytes must end before the offset table.
bool BinaryReader::counted(quint64 offset, quint64 unit, quint64 *count, quint64 *payload)
{
    const unsigned info = m_data[offset] & 0x0F;
    *count = info;
    *payload = offset + 1;
    // A low nibble of 15 says that the count follows as an integer object of its own. The bytes 5F
    // 10 14 start a string of 20 characters whose payload begins 3 bytes after the marker's
    // position.
    if (info == 0x0F) {
        if (offset + 2 > m_tableOffset)
            return fail(QStringLiteral("a truncated object count"));
        const uchar marker = m_data[offset + 1];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return fail(QStringLiteral("an object count that is not a 1 to 8 byte integer"));
        const unsigned size = 1u << (marker & 0x0F);
        if (offset + 2 + size > m_tableOffset)
            return fail(QStringLiteral("a truncated object count"));
        *count = bigEndian(offset + 2, size);
        *payload = offset + 2 + size;
    }
    // The payload start is never past the table here, so the subtraction cannot wrap, and dividing
    // avoids overflow in count * unit. With 20 bytes left and a unit of 4, at most 5 items fit.
    if (*count > (m_tableOffset - *payload) / unit)
        return fail(QStringLiteral("an object of %1 items runs past its space").arg(*count));
    return true;
}

PlistRef BinaryReader::decodeScalar(quint64 offset)
{
    const uchar marker = m_data[offset];
    const unsigned info = marker & 0x0F;
    auto fixed = [&](quint64 size) {
        if (size > m_tableOffset - offset - 1) {
            fail(QStringLiteral("an object runs past its space"));
            return false;
        }
        return true;
    };
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09)
            return PlistValue::fromBool(marker == 0x09);
        fail(QStringLiteral("object marker 0x%1 is not a property-list value").arg(marker, 2, 16, QLatin1Char('0')));
        return nullptr;
    case 0x1: {
        if (info > 4) {
            fail(QStringLiteral("an integer of %1 bytes").arg(1u << std::min(info, 15u)));
            return nullptr;
        }
        const unsigned size = 1u << info;
        if (!fixed(size))
            return nullptr;
        // Shorter integers are zero-extended, so a single byte FF reads as 255; the 8-byte form is
        // two's complement and can be negative.
        if (size < 8)
            return PlistValue::fromInteger(qint64(bigEndian(offset + 1, size)));
        if (size == 8)
            return PlistValue::fromInteger(qint64(bigEndian(offset + 1, 8)));
        const quint64 high = bigEndian(offset + 1, 8);
        const quint64 low = bigEndian(offset + 9, 8);
        const bool lowIsNegative = low >> 63;
        // A zero upper half means a non-negative value; it is flagged unsigned only when it
        // exceeds INT64_MAX, the same rule parseInteger follows.
        if (high == 0)
            return PlistBuilder::makeInteger(low, lowIsNegative);
        if (high == std::numeric_limits<quint64>::max() && lowIsNegative)
            return PlistValue::fromInteger(qint64(low));
        fail(QStringLiteral("a 16-byte integer out of the 64-bit range"));
        return nullptr;
    }
    case 0x2:
        if (info == 2 && fixed(4)) {
            const quint32 bits = quint32(bigEndian(offset + 1, 4));
            float value;
            std::memcpy(&value, &bits, 4);
            return PlistValue::fromReal(double(value));
        }
        if (info == 3 && fixed(8)) {
            const quint64 bits = bigEndian(offset + 1, 8);
            double value;
            std::memcpy(&value, &bits, 8);
            return PlistValue::fromReal(value);
        }
        fail(QStringLiteral("a real that is not 4 or 8 bytes"));
        return nullptr;
    case 0x3:
        if (info == 3 && fixed(8)) {
            const quint64 bits = bigEndian(offset + 1, 8);
            double value;
            std::memcpy(&value, &bits, 8);
            return PlistValue::fromDate(PlistDate{value});
        }
        fail(QStringLiteral("a date that is not 8 bytes"));
        return nullptr;
    case 0x4: {
        quint64 count, payload;
        if (!counted(offset, 1, &count, &payload))
            return nullptr;
        return PlistValue::fromData(QByteArray(reinterpret_cast<const char *>(m_data + payload), qsizetype(count)));
    }
    case 0x5: {
        quint64 count, payload;
        if (!counted(offset, 1, &count, &payload))
            return nullptr;
        for (quint64 i = 0; i < count; ++i) {
            const uchar c = m_data[payload + i];
            if (c == 0 || c > 0x7F) {
                fail(c == 0 ? QStringLiteral("a string contains a NUL character")
                            : QStringLiteral("an ASCII string has a byte above 0x7F"));
                return nullptr;
            }
        }
        return PlistValue::fromString(QString::fromLatin1(reinterpret_cast<const char *>(m_data + payload), qsizetype(count)));
    }
    // The count is in UTF-16 units, not characters, so a surrogate pair takes two. Pairing can be
    // checked only once the whole text is assembled.
    case 0x6: {
        quint64 count, payload;
        if (!counted(offset, 2, &count, &payload))
            return nullptr;
        QString text(qsizetype(count), Qt::Uninitialized);
        for (quint64 i = 0; i < count; ++i)
            text[qsizetype(i)] = QChar(char16_t(bigEndian(payload + 2 * i, 2)));
        if (QString problem = textProblem(text); !problem.isEmpty()) {
            fail(problem);
            return nullptr;
        }
        return PlistValue::fromString(text);
    }
    case 0x8:
        // The low nibble holds the byte count less one, so 0x82 is followed by 3 bytes.
        if (info < 8 && fixed(info + 1))
            return PlistValue::fromUid(bigEndian(offset + 1, info + 1));
        fail(QStringLiteral("a UID of more than 8 bytes"));
        return nullptr;
    default:
        fail(QStringLiteral("object marker 0x%1 is not a property-list value").arg(marker, 2, 16, QLatin1Char('0')));
        return nullptr;
    }
}

PlistRef BinaryReader::scalar(quint64 index)
{
    // The first appearance hands out the cached object itself, later ones a clone, so no two
    // places in the tree share a scalar object. Keys and values use the same cache. Failures are
    // not cached, since they end the read.
    const auto cached = m_scalars.find(index);
    if (cached != m_scalars.end())
        return PlistBuilder::cloneScalar(*cached->second);
    quint64 offset;
    if (!offsetOf(index, &offset))
        return nullptr;
    PlistRef value = decodeScalar(offset);
    if (value)
        m_scalars.emplace(index, value);
    return value;
}

// The object numbered index as a new value: a scalar, or an empty container
// whose frame is pushed to be filled.
PlistRef BinaryReader::node(quint64 index)
{
    // Counted per appearance and before any decoding, so a small file whose arrays refer to one
    // another many times stops at the limit: three levels of ten references each come to 1 + 10 +
    // 100 + 1000 values.
    if (++m_expanded > m_options.limits.maxObjects) {
        fail(QStringLiteral("more than %1 objects").arg(m_options.limits.maxObjects));
        return nullptr;
    }
    quint64 offset;
    if (!offsetOf(index, &offset))
        return nullptr;
    const unsigned type = m_data[offset] >> 4;
    if (type != 0xA && type != 0xD)
        return scalar(index);
    // Only an ancestor counts as a cycle. The same container referenced twice side by side is
    // expanded twice, because its flag is cleared when its frame is popped.
    if (m_onPath[index]) {
        fail(QStringLiteral("object %1 contains itself (a reference cycle)").arg(index));
        return nullptr;
    }
    if (qsizetype(m_stack.size()) >= m_options.limits.maxDepth) {
        fail(QStringLiteral("nested deeper than %1 containers").arg(m_options.limits.maxDepth));
        return nullptr;
    }
    const bool isArray = type == 0xA;
    quint64 count, refs;
    if (!counted(offset, isArray ? m_refSize : 2 * m_refSize, &count, &refs))
        return nullptr;
    PlistRef container = isArray ? PlistRef(PlistArray::create(m_options.containers))
                                 : PlistRef(PlistDictionary::create(m_options.containers));
    // The flag and the frame go in together, after the last check that can fail; read() takes both
    // away together.
    m_onPath[index] = true;
    m_stack.push_back({container, index, refs, count});
    return container;
}

PlistReadResult BinaryReader::read()
{
    auto failed = [this] {
        return PlistReadResult{nullptr, PlistFormat::Binary, QStringLiteral("binary property list: ") + m_error};
    };
    if (!trailer())
        return failed();
    // A scalar root pushes no frame, so the loop is skipped. A container root comes back empty and
    // is filled through the frame, which shares the object.
    const PlistRef root = node(m_top);
    if (!root)
        return failed();
    while (!m_stack.empty()) {
        Frame &frame = m_stack.back();
        if (frame.next == frame.count) {
            m_onPath[frame.index] = false;
            m_stack.pop_back();
            continue;
        }
        // Advanced before node() runs, since its push may move the frames. The parent pointer
        // stays good because the container itself does not move.
        const quint64 i = frame.next++;
        PlistValue *const parent = frame.container.get();
        if (parent->type() == PlistValue::Type::Array) {
            quint64 valueIndex;
            if (!reference(frame.refs + i * m_refSize, &valueIndex))
                return failed();
            PlistRef value = node(valueIndex); // may push: frame is stale from here
            if (!value)
                return failed();
            PlistBuilder::append(static_cast<PlistArray &>(*parent), std::move(value));
            continue;
        }
        quint64 keyIndex, valueIndex;
        // With 3 entries and 2-byte references, entry 1 has its key at refs + 2 and its value at
        // refs + 8.
        if (!reference(frame.refs + i * m_refSize, &keyIndex)
            || !reference(frame.refs + (frame.count + i) * m_refSize, &valueIndex))
            return failed();
        // Keys bypass node(), so they are counted here; checkWritable counts them the same way.
        if (++m_expanded > m_options.limits.maxObjects) {
            fail(QStringLiteral("more than %1 objects").arg(m_options.limits.maxObjects));
            return failed();
        }
        quint64 keyOffset;
        if (!offsetOf(keyIndex, &keyOffset))
            return failed();
        // Tested before decoding, so scalar() yields a string and asString() below can be
        // dereferenced.
        if (const unsigned keyType = m_data[keyOffset] >> 4; keyType != 0x5 && keyType != 0x6) {
            fail(QStringLiteral("a dictionary key is not a string"));
            return failed();
        }
        const PlistRef key = scalar(keyIndex);
        if (!key)
            return failed();
        PlistRef value = node(valueIndex);
        if (!value)
            return failed();
        // Keys go in as text, so an ASCII and a UTF-16 object with the same characters are the
        // same key.
        if (!PlistBuilder::insert(static_cast<PlistDictionary &>(*parent), *key->asString(), std::move(value))) {
            fail(QStringLiteral("the key \"%1\" appears twice").arg(key->asString()->left(40)));
            return failed();
        }
    }
    return {root, PlistFormat::Binary, {}};
}

} // namespace

PlistReadResult readBinary(const QByteArray &bytes, const PlistReadOptions &options)
{
    return BinaryReader(bytes, options).read();
}

} // namespace platform::plistcodec
