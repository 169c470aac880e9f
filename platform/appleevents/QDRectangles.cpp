/*
 * Converts window rectangles to raw bytes and to descriptors and back; the descriptor functions
 * check the type and leave the bytes to the data functions.
 */
#include "platform/appleevents/QDRectangles.h"

#include <cstring>

namespace platform {

QByteArray qdRectData(QDRect rect)
{
    static_assert(sizeof(QDRect) == 8, "the rectangle is carried as its memory image");
    return QByteArray(reinterpret_cast<const char *>(&rect), sizeof rect);
}

std::optional<QDRect> qdRectOfData(const QByteArray &data)
{
    // The size must be checked before the copy, which reads a full QDRect whatever the array
    // holds.
    if (data.size() != qsizetype(sizeof(QDRect)))
        return std::nullopt;
    QDRect rect;
    std::memcpy(&rect, data.constData(), sizeof rect);
    return rect;
}

AEDesc qdRectDesc(QDRect rect)
{
    AEDesc desc;
    AECreateDesc(typeQDRectangle, qdRectData(rect), desc);
    return desc;
}

std::optional<QDRect> qdRectOfDesc(const AEDesc &desc)
{
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (desc.descriptorType != typeQDRectangle || !bytes)
        return std::nullopt;
    return qdRectOfData(*bytes);
}

} // namespace platform
