/*
 * Turns an alias record into a byte string and back. A fixed big-endian header (magic, version,
 * file type, flags, device, inode, birth time, component count) takes 38 bytes, and the path
 * follows as length-prefixed components without slashes. Both directions apply the same checks on
 * type, birth time, components and path length, so what the encoder writes the decoder accepts.
 * Any violation yields nothing instead of a partial result.
 */
#include "platform/files/AliasRecord.h"

#include <QList>
#include <QtEndian>

#include <array>

namespace platform {

namespace {
constexpr std::array<char, 4> kMagic = {'\x89', 'A', 'L', 'S'};
constexpr quint16 kVersion = 1;
constexpr quint8 kHasBirthTime = 0x1;
constexpr quint8 kLastType = quint8(NSFileType::BlockSpecial);
constexpr qsizetype kMaxComponentLength = 255;
constexpr qsizetype kMaxPathLength = 4095;
constexpr quint32 kNanosecondsPerSecond = 1000000000;

// Refusing "." and ".." along with empty names keeps a decoded path from climbing out of a folder
// or having several spellings. Bytes that are not valid UTF-8 are refused too.
bool isValidComponent(QByteArrayView component)
{
    return !component.isEmpty() && component.size() <= kMaxComponentLength && component != "."
        && component != ".." && !component.contains('\0') && !component.contains('/')
        && component.isValidUtf8();
}

bool isValidBirthTime(const FileIdentity &identity)
{
    // Without a birth time both numbers must be zero, so stray values cannot hide behind a cleared
    // flag.
    if (!identity.hasBirthTime)
        return identity.birthSeconds == 0 && identity.birthNanoseconds == 0;
    return identity.birthNanoseconds < kNanosecondsPerSecond;
}

// Callers name T explicitly, because it alone fixes how many bytes the field takes.
template<typename T>
void append(QByteArray &bytes, T value)
{
    char big[sizeof(T)];
    qToBigEndian(value, big);
    bytes.append(big, sizeof big);
}

// Reads fields front to back. A read past the end fails the reader for
// good, and answers zeros from then on.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    template<typename T>
    T read()
    {
        const QByteArrayView raw = take(sizeof(T));
        return m_failed ? T {} : qFromBigEndian<T>(raw.data());
    }

    QByteArrayView take(qsizetype count)
    {
        // Compared with what remains instead of adding count to the offset, so the sum cannot
        // overflow. The offset stays put on failure.
        if (m_failed || count > remaining()) {
            m_failed = true;
            return {};
        }
        const QByteArrayView taken = m_bytes.sliced(m_offset, count);
        m_offset += count;
        return taken;
    }

    qsizetype remaining() const { return m_bytes.size() - m_offset; }
    bool failed() const { return m_failed; }

private:
    QByteArrayView m_bytes;
    qsizetype m_offset = 0;
    bool m_failed = false;
};

// Rebuilds the absolute path from its components. With 10 bytes left, a count above 3 is refused
// at once, since each component needs a two-byte length and at least one byte of name.
std::optional<QByteArray> decodePath(Reader &reader)
{
    const quint16 count = reader.read<quint16>();
    // Each component takes at least three bytes: checked before any work.
    if (reader.failed() || count > reader.remaining() / 3)
        return std::nullopt;
    QByteArray path;
    for (quint16 index = 0; index < count; ++index) {
        const QByteArrayView component = reader.take(reader.read<quint16>());
        // The 1 stands for the slash about to be added, so the limit covers the path exactly as it
        // will be stored.
        if (reader.failed() || !isValidComponent(component) || path.size() + 1 + component.size() > kMaxPathLength)
            return std::nullopt;
        path.append('/').append(component);
    }
    // No components at all means the root folder.
    return path.isEmpty() ? QByteArray("/") : path;
}
} // namespace

std::optional<QByteArray> encodeAliasRecord(const AliasRecord &record)
{
    if (!record.path.startsWith('/') || record.path.size() > kMaxPathLength || quint8(record.type) > kLastType
        || !isValidBirthTime(record.identity))
        return std::nullopt;
    // Splitting the root's empty remainder would give one empty component, which is refused, so
    // the root gets an empty list. "/a/bc" gives "a" and "bc", and a record of 38 + 3 + 4 = 45
    // bytes. A trailing or doubled slash leaves an empty component and fails below.
    const QList<QByteArray> components =
        record.path == "/" ? QList<QByteArray>() : record.path.sliced(1).split('/');
    QByteArray bytes;
    bytes.append(kMagic.data(), kMagic.size());
    append<quint16>(bytes, kVersion);
    append<quint8>(bytes, quint8(record.type));
    append<quint8>(bytes, record.identity.hasBirthTime ? kHasBirthTime : 0);
    append<quint64>(bytes, record.identity.device);
    append<quint64>(bytes, record.identity.inode);
    append<qint64>(bytes, record.identity.birthSeconds);
    append<quint32>(bytes, record.identity.birthNanoseconds);
    append<quint16>(bytes, quint16(components.size()));
    for (const QByteArray &component : components) {
        if (!isValidComponent(component))
            return std::nullopt;
        append<quint16>(bytes, quint16(component.size()));
        bytes.append(component);
    }
    return bytes;
}

std::optional<AliasRecord> decodeAliasRecord(QByteArrayView bytes)
{
    // The order of these reads is the format and must match the encoder's appends.
    Reader reader(bytes);
    const QByteArrayView magic = reader.take(kMagic.size());
    const auto version = reader.read<quint16>();
    const auto type = reader.read<quint8>();
    const auto flags = reader.read<quint8>();
    AliasRecord record;
    record.identity.device = reader.read<quint64>();
    record.identity.inode = reader.read<quint64>();
    record.identity.hasBirthTime = (flags & kHasBirthTime) != 0;
    record.identity.birthSeconds = reader.read<qint64>();
    record.identity.birthNanoseconds = reader.read<quint32>();
    // One check after all the reads is enough, because a failed reader keeps answering zeros and
    // stays failed. Unknown flag bits are refused, and the type is checked here before it is cast
    // to the enum.
    if (reader.failed() || magic != QByteArrayView(kMagic.data(), kMagic.size()) || version != kVersion
        || type > kLastType || (flags & ~kHasBirthTime) != 0 || !isValidBirthTime(record.identity))
        return std::nullopt;
    record.type = NSFileType(type);
    std::optional<QByteArray> path = decodePath(reader);
    // Bytes left over after the last component make the whole record invalid.
    if (!path || reader.remaining() != 0)
        return std::nullopt;
    record.path = std::move(*path);
    return record;
}

} // namespace platform
