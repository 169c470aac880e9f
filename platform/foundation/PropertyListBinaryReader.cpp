// The binary property-list reader ("bplist00").

#include "platform/foundation/PropertyListCodec.h"

namespace platform::plistcodec {

PlistReadResult readBinary(const QByteArray &bytes, const PlistReadOptions &options)
{
    return {nullptr, PlistFormat::Binary, QStringLiteral("binary property list: not read yet")};
}

} // namespace platform::plistcodec
