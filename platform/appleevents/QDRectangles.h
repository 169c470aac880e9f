#pragma once
// A window's bounds travel as a "qdrt" descriptor: the 8 bytes of a
// QuickDraw rectangle (top, left, bottom, right as signed 16-bit values) as
// it lies in memory, in host byte order. Every sender and receiver of bounds
// codes them here.

#include "platform/appleevents/AEDesc.h"

#include <QByteArray>

#include <optional>

constexpr DescType typeQDRectangle = fourCharCode("qdrt");

namespace platform {

QByteArray qdRectData(QDRect rect);
// Nothing unless exactly 8 bytes.
std::optional<QDRect> qdRectOfData(const QByteArray &data);

AEDesc qdRectDesc(QDRect rect);
// Nothing unless a "qdrt" descriptor of exactly 8 bytes.
std::optional<QDRect> qdRectOfDesc(const AEDesc &desc);

} // namespace platform
