// The binary property-list writer ("bplist00").

#include "platform/foundation/PropertyListCodec.h"

namespace platform::plistcodec {

PlistWriteResult writeBinary(const PlistValue &value, const PlistLimits &limits)
{
    return {{}, QStringLiteral("binary property lists are not written yet")};
}

} // namespace platform::plistcodec
