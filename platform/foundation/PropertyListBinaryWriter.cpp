// The binary property-list writer ("bplist00"). Scalars (keys included) are
// encoded first and shared when their encoded bytes are identical, which is
// exact by construction (1 and 1.0, 0.0 and -0.0, "a" as key or value each
// stay what they are). Containers are written once per appearance. Numbers
// use the smallest form the Mac's reader takes: integers of 1, 2, 4 or 8
// bytes (16 only above INT64_MAX), reals and dates of 8.

#include "platform/foundation/PropertyListCodec.h"

#include <cstring>
#include <limits>

namespace platform::plistcodec {

namespace {

void appendBigEndian(QByteArray &out, quint64 value, unsigned size)
{
    for (unsigned i = size; i-- > 0;)
        out.append(char(value >> (8 * i)));
}

unsigned bytesFor(quint64 value)
{
    // Any width from 1 to 8 may come out, 3 included: 65536 takes 3 bytes. The size < 8 test also
    // prevents a shift by 64.
    unsigned size = 1;
    while (size < 8 && value >> (8 * size) != 0)
        ++size;
    return size;
}

// The integer object for a non-negative value below 2^63 (also counts).
void appendSmallInteger(QByteArray &out, quint64 value)
{
    // Only 1, 2, 4 or 8 bytes are possible, as the marker holds a power of two. 300 becomes 11 01
    // 2C; the reader zero-extends, so 200 fits in one byte as 10 C8.
    unsigned power = 0;
    while (power < 3 && value >> (8u << power) != 0)
        ++power;
    out.append(char(0x10 | power));
    appendBigEndian(out, value, 1u << power);
}

void appendCountedMarker(QByteArray &out, uchar type, quint64 count)
{
    // 15 is taken as the sign that an integer follows, so 14 characters give the single byte 5E
    // and 15 give 5F 10 0F.
    if (count < 15) {
        out.append(char(type | count));
    } else {
        out.append(char(type | 0x0F));
        appendSmallInteger(out, count);
    }
}

QByteArray encodeString(const QString &text)
{
    QByteArray out;
    bool ascii = true;
    // One character above 0x7F turns the whole string into UTF-16, where the count is in 16-bit
    // units: "é" becomes 61 00 E9.
    for (QChar c : text)
        ascii &= c.unicode() < 0x80;
    if (ascii) {
        appendCountedMarker(out, 0x50, quint64(text.size()));
        out.append(text.toLatin1());
    } else {
        appendCountedMarker(out, 0x60, quint64(text.size()));
        for (QChar c : text)
            appendBigEndian(out, c.unicode(), 2);
    }
    return out;
}

void appendDouble(QByteArray &out, uchar marker, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    out.append(char(marker));
    appendBigEndian(out, bits, 8);
}

QByteArray encodeScalar(const PlistValue &value)
{
    QByteArray out;
    switch (value.type()) {
    case PlistValue::Type::String:
        return encodeString(*value.asString());
    case PlistValue::Type::Boolean:
        out.append(*value.asBool() ? '\x09' : '\x08');
        break;
    case PlistValue::Type::Integer: {
        const auto &integer = PlistBuilder::integer(value);
        // The 8-byte form is signed, so a value above INT64_MAX goes out as 16 bytes with a zero
        // upper half.
        if (integer.isUnsigned) {
            out.append('\x14');
            appendBigEndian(out, 0, 8);
            appendBigEndian(out, integer.bits, 8);
        } else if (qint64(integer.bits) < 0) {
            // Negative values take all 8 bytes, because shorter forms are read back as
            // non-negative.
            out.append('\x13');
            appendBigEndian(out, integer.bits, 8);
        } else {
            appendSmallInteger(out, integer.bits);
        }
        break;
    }
    case PlistValue::Type::Real:
        appendDouble(out, 0x23, *value.asReal());
        break;
    case PlistValue::Type::Date:
        appendDouble(out, 0x33, value.asDate()->secondsSince2001);
        break;
    case PlistValue::Type::Data: {
        const QByteArray data = *value.asData();
        appendCountedMarker(out, 0x40, quint64(data.size()));
        out.append(data);
        break;
    }
    case PlistValue::Type::Uid: {
        const quint64 uid = *value.asUid();
        // Doubles instead of stepping by one, and the marker stores the size less one: 70000
        // becomes 83 00 01 11 70.
        unsigned size = 1;
        while (size < 8 && uid >> (8 * size) != 0)
            size *= 2;
        out.append(char(0x80 | (size - 1)));
        appendBigEndian(out, uid, size);
        break;
    }
    default:
        break;
    }
    return out;
}

// Either scalar is set, or container and refs are. The container pointer is borrowed from the tree
// being written.
struct Object {
    QByteArray scalar;          // the whole encoding of a scalar
    const PlistValue *container = nullptr;
    std::vector<quint64> refs;  // a dictionary's keys, then its values
};

} // namespace

PlistWriteResult writeBinary(const PlistValue &root, const PlistLimits &limits)
{
    auto failure = [](const QString &reason) {
        return PlistWriteResult{{}, QStringLiteral("cannot write a binary property list: ") + reason};
    };
    // Must come first: the numbering loop below has no cycle test and would not end on a value
    // that contains itself.
    if (QString problem = checkWritable(root, limits); !problem.isEmpty())
        return failure(problem);

    // Number the objects: containers in the order met, scalars once per
    // distinct encoding.
    std::vector<Object> objects;
    QHash<QByteArray, quint64> scalarNumbers;
    std::vector<quint64> toFill;
    auto numberOf = [&](const PlistValue *value, const QByteArray &encoded) -> quint64 {
        // A null value marks a dictionary key, already encoded by the caller; it shares a number
        // with an equal string value.
        if (!value || !value->isContainer()) {
            const auto found = scalarNumbers.constFind(encoded);
            if (found != scalarNumbers.cend())
                return *found;
            scalarNumbers.insert(encoded, objects.size());
            objects.push_back({encoded, nullptr, {}});
            return objects.size() - 1;
        }
        objects.push_back({{}, value, {}});
        toFill.push_back(objects.size() - 1);
        return objects.size() - 1;
    };
    auto numberOfValue = [&](const PlistValue &value) {
        return numberOf(&value, value.isContainer() ? QByteArray() : encodeScalar(value));
    };
    // Numbered before anything else, so it gets number 0, which the trailer relies on.
    numberOfValue(root);
    while (!toFill.empty()) {
        const quint64 number = toFill.back();
        toFill.pop_back();
        const PlistValue *container = objects[number].container;
        // Gathered in a local, because numbering children appends to objects and may move its
        // elements. The result is stored by index afterwards.
        std::vector<quint64> refs;
        if (container->type() == PlistValue::Type::Array) {
            for (const auto &item : static_cast<const PlistArray *>(container)->items())
                refs.push_back(numberOfValue(*item));
        } else {
            const auto &entries = static_cast<const PlistDictionary *>(container)->entries();
            // For 3 entries, slots 0 to 2 hold the keys and 3 to 5 the values, the layout the
            // reader expects.
            refs.resize(entries.size() * 2);
            for (size_t i = 0; i < entries.size(); ++i)
                refs[i] = numberOf(nullptr, encodeString(entries[i].first));
            for (size_t i = 0; i < entries.size(); ++i)
                refs[entries.size() + i] = numberOfValue(*entries[i].second);
        }
        objects[number].refs = std::move(refs);
    }

    // The highest number is one below the count, so 256 objects still use 1-byte references. All
    // objects must be numbered first, since every reference has the same width.
    const unsigned refSize = bytesFor(objects.size() - 1);
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(objects.size());
    for (const Object &object : objects) {
        offsets.push_back(quint64(out.size()));
        if (!object.container) {
            out.append(object.scalar);
        } else {
            const bool isArray = object.container->type() == PlistValue::Type::Array;
            appendCountedMarker(out, isArray ? 0xA0 : 0xD0, isArray ? object.refs.size() : object.refs.size() / 2);
            for (quint64 ref : object.refs)
                appendBigEndian(out, ref, refSize);
        }
        // Checked after each object so that an oversized document stops early; the check at the
        // end covers the table and trailer.
        if (out.size() > limits.maxBytes)
            return failure(QStringLiteral("more than %1 bytes").arg(limits.maxBytes));
    }
    const quint64 tableOffset = quint64(out.size());
    // Offsets only grow, so the last one decides the width.
    const unsigned offsetSize = bytesFor(offsets.back());
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // Six zero bytes, two sizes and three 8-byte numbers make the 32-byte trailer.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8); // the root is object 0
    appendBigEndian(out, tableOffset, 8);
    if (out.size() > limits.maxBytes)
        return failure(QStringLiteral("more than %1 bytes").arg(limits.maxBytes));
    return {out, {}};
}

} // namespace platform::plistcodec
