#pragma once
// Descriptors that came back from a script or an event, as plain values, so
// that callers never look at descriptor types themselves:
//
// | descriptor type                  | plain value                         |
// |----------------------------------|-------------------------------------|
// | "long"                           | int (qint32)                        |
// | "doub"                           | double, read from its text value    |
// | "true", "fals"                   | bool                                |
// | "TEXT", "utxt", "enum", "type"   | QString, the text value             |
// | "list", "obj "                   | QVariantList of the converted items |
// | "reco"                           | QVariantMap, or nothing             |
// | "null" and any other type        | QByteArray, the content bytes       |
//
// Items that convert to nothing are left out of a list. A record converts
// only in the shape a script's record with labels of its own arrives in:
// one entry whose value is a list of labels and values in turn, the labels
// texts. Any other type than those named is logged before its bytes are
// given.

#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QVariant>

#include <optional>

namespace TNCoreUtils {

// The plain value of a descriptor; nothing for a nil descriptor and for a
// record of another shape.
std::optional<QVariant> tnObject(const NSAppleEventDescriptorPtr &descriptor);

} // namespace TNCoreUtils
