/*
 * Renders a descriptor as text by recursing through its content. descriptorText picks the form by
 * which alternative the content holds: raw bytes, keyed entries, an event or a list. Entries and
 * event parameters pass through entriesText, which calls descriptorText again for each value, so
 * nested specifiers come out in one string.
 */
#include "DescriptorText.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

QString codeText(FourCharCode code)
{
    // The code's first character is its highest byte, so big-endian order puts it first in memory
    // on either kind of host.
    const quint32 bigEndian = qToBigEndian(code);
    return QString::fromLatin1(reinterpret_cast<const char *>(&bigEndian), 4);
}

QString entriesText(const platform::AEEntries &entries)
{
    QStringList parts;
    for (const AEKeyDesc &entry : entries)
        parts << codeText(entry.descKey) + u'=' + descriptorText(entry.descContent);
    return parts.join(u' ');
}

QString bytesText(DescType type, const QByteArray &bytes)
{
    // Codes are numbers in host byte order, as on the Mac.
    if ((type == typeType || type == typeEnumerated) && bytes.size() == 4)
        return codeText(type) + u':' + codeText(qFromUnaligned<quint32>(bytes.constData()));
    if (type == typeSInt32 && bytes.size() == 4) {
        // Copied out because the byte array promises no alignment for a 32-bit read. Other lengths
        // fall through to hex.
        qint32 value;
        std::memcpy(&value, bytes.constData(), 4);
        return codeText(type) + u':' + QString::number(value);
    }
    if (type == typeNull)
        return codeText(type);
    if (type == typeFileURL)
        return codeText(type) + u':' + QString::fromUtf8(bytes);
    return codeText(type) + u':' + QString::fromLatin1(bytes.toHex());
}

} // namespace

QString descriptorText(const AEDesc &desc)
{
    if (const auto *bytes = std::get_if<QByteArray>(&desc.content))
        return bytesText(desc.descriptorType, *bytes);
    if (const auto *entries = std::get_if<platform::AEEntries>(&desc.content))
        return codeText(desc.descriptorType) + QStringLiteral(" {") + entriesText(*entries) + u'}';
    if (const auto *event = std::get_if<platform::AEEventContent>(&desc.content)) {
        const QString head = codeText(event->eventClass) + u'/' + codeText(event->eventID);
        return event->parameters.empty() ? head : head + u' ' + entriesText(event->parameters);
    }
    // Lists are the remaining alternative; std::get would throw for anything else.
    QStringList items;
    for (const AEDesc &item : std::get<platform::AEItems>(desc.content))
        items << descriptorText(item);
    return codeText(desc.descriptorType) + QStringLiteral(" [") + items.join(QStringLiteral(", ")) + u']';
}
