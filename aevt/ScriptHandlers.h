#pragma once
// Calling one handler of a compiled script with parameters, as the system
// does: the script is sent the subroutine call ("ascr"/"psbr") addressed to
// this process, and the handler's result comes back as a plain value
// (DescriptorConversion.h).

#include "platform/applescript/NSAppleScript.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace TNUtils {

// The subroutine call that tnExecuteHandler sends: class "ascr", ID "psbr",
// addressed to this process, return ID -1, transaction ID 0, the handler's
// name in lower case under "snam" and the parameters (nil: an empty list) as
// the direct object.
NSAppleEventDescriptorPtr handlerCallEvent(const QString &handler, const NSAppleEventDescriptorPtr &parameters);

// Calls the handler (its name is sent in lower case) with the items of
// parameters (a list descriptor; nil for none). *error, when given, gets the
// brief message of a failed call and nothing on success. Nothing when the
// call failed or its result converts to nothing.
std::optional<QVariant> tnExecuteHandler(const NSAppleScriptPtr &script, const QString &handler,
                                         const NSAppleEventDescriptorPtr &parameters,
                                         std::optional<QString> *error);

// As tnExecuteHandler, with the parameters as objects, in order up to the
// first invalid QVariant (the end of the list): a number is sent as an
// integer ("long"; fractions are cut, a boolean is 0 or 1), a QString as
// text, an NSAppleEventDescriptorPtr as it is. Any other object logs its
// position ("Unrecognized type for parameter N"), and a number whose integer
// part does not fit in 32 bits says so with its position, where the Mac
// would send the low 32 bits of another number; either gives nothing at once,
// without calling the handler and leaving *error as it was.
std::optional<QVariant> tnExecuteHandlerError(const NSAppleScriptPtr &script, const QString &handler,
                                              std::optional<QString> *error, const QVariantList &parameters);

} // namespace TNUtils
