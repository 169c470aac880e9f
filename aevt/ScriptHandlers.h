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
// text, an NSAppleEventDescriptorPtr as it is. Any other object, and a
// number beyond 32 bits, logs its position and gives nothing at once,
// without calling the handler and leaving *error as it was.
std::optional<QVariant> tnExecuteHandlerError(const NSAppleScriptPtr &script, const QString &handler,
                                              std::optional<QString> *error, const QVariantList &parameters);

} // namespace TNUtils
