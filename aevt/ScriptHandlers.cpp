/*
 * Converts plain values to descriptors, packs them with a handler name into a subroutine event,
 * runs that on a script and converts the result back. tnExecuteHandlerError checks and converts
 * the parameters one by one, then hands the finished list to tnExecuteHandler, which builds the
 * event through handlerCallEvent. A refused parameter stops the call before the script is touched.
 */
#include "aevt/ScriptHandlers.h"

#include "aevt/DescriptorConversion.h"
#include "aevt/ProcessTargets.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/foundation/ObjectFormatting.h"
#include "platform/foundation/SystemLog.h"

#include <cmath>
#include <limits>

namespace TNUtils {

namespace {

// Decides which values may go to longValueOf. A bool counts as a number here; a string of digits
// does not and is sent as text.
bool isNumber(const QVariant &object)
{
    switch (object.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A number's integer part as a 32-bit integer; nothing when it does not fit,
// where the Mac would silently send the low 32 bits of another number.
std::optional<qint32> longValueOf(const QVariant &number)
{
    if (number.typeId() == QMetaType::Bool)
        return number.toBool() ? 1 : 0;
    // These are compared unsigned because toLongLong would turn 18446744073709551615 into -1,
    // which passes the range check at the end.
    if (number.typeId() == QMetaType::ULongLong || number.typeId() == QMetaType::ULong) {
        const qulonglong value = number.toULongLong();
        if (value > qulonglong(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        return qint32(value);
    }
    if (number.typeId() == QMetaType::Double || number.typeId() == QMetaType::Float) {
        // The fraction goes before the range check, so 2147483647.9 gives 2147483647 while
        // 2147483648.0 gives nothing. NaN needs isfinite, since it compares false against both
        // limits.
        const double value = std::trunc(number.toDouble());
        if (!std::isfinite(value) || value < std::numeric_limits<qint32>::min() ||
            value > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(value);
    }
    // The types left all fit in 64 signed bits, so an unsigned 4294967295 arrives whole and is
    // refused instead of turning into -1.
    const qlonglong value = number.toLongLong();
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// Nil stands for both an oversized number and an unknown type, so the caller tests numbers first
// to log the right message.
NSAppleEventDescriptorPtr parameterDescriptor(const QVariant &object)
{
    if (isNumber(object)) {
        const std::optional<qint32> value = longValueOf(object);
        return value ? NSAppleEventDescriptor::descriptorWithInt32(*value) : nullptr;
    }
    if (object.typeId() == QMetaType::QString)
        return NSAppleEventDescriptor::descriptorWithString(object.toString());
    if (object.metaType() == QMetaType::fromType<NSAppleEventDescriptorPtr>())
        return object.value<NSAppleEventDescriptorPtr>();
    return nullptr;
}

// A null descriptor pointer ends the list just as an invalid QVariant does; the items {1,
// QVariant(), 2} send only the 1.
bool isEnd(const QVariant &object)
{
    if (!object.isValid())
        return true;
    return object.metaType() == QMetaType::fromType<NSAppleEventDescriptorPtr>() &&
           !object.value<NSAppleEventDescriptorPtr>();
}

} // namespace

NSAppleEventDescriptorPtr handlerCallEvent(const QString &handler, const NSAppleEventDescriptorPtr &parameters)
{
    const NSAppleEventDescriptorPtr event = NSAppleEventDescriptor::appleEventWithEventClass(
        kASAppleScriptSuite, kASSubroutineEvent, tnDescriptorWithProcessSerialNumberSelf(), -1, 0);
    event->setDescriptor(NSAppleEventDescriptor::descriptorWithString(handler.toLower()), keyASSubroutineName);
    // The direct object is set even without parameters, so a handler call has the same shape
    // whatever its parameter count.
    event->setDescriptor(parameters ? parameters : NSAppleEventDescriptor::listDescriptor(), keyDirectObject);
    return event;
}

std::optional<QVariant> tnExecuteHandler(const NSAppleScriptPtr &script, const QString &handler,
                                         const NSAppleEventDescriptorPtr &parameters,
                                         std::optional<QString> *error)
{
    if (!script) {
        if (error)
            *error = std::nullopt;
        return std::nullopt;
    }
    QVariantMap errorInfo;
    const NSAppleEventDescriptorPtr result = script->executeAppleEvent(handlerCallEvent(handler, parameters), &errorInfo);
    // Set before the result is converted. A call that ran but whose result has no plain value
    // therefore returns nothing with *error unset, which is also what a nil script gives.
    if (error) {
        if (errorInfo.isEmpty())
            *error = std::nullopt;
        else
            *error = errorInfo.value(NSAppleScriptErrorBriefMessage).toString();
    }
    return TNCoreUtils::tnObject(result);
}

std::optional<QVariant> tnExecuteHandlerError(const NSAppleScriptPtr &script, const QString &handler,
                                              std::optional<QString> *error, const QVariantList &parameters)
{
    const NSAppleEventDescriptorPtr list = NSAppleEventDescriptor::listDescriptor();
    // Descriptor lists count from 1. The position rises only after an insert, so it is always one
    // past the last item, and the log lines use the same number.
    int position = 1;
    for (const QVariant &object : parameters) {
        if (isEnd(object))
            break;
        // The Mac would send the low 32 bits, another number; the refusal
        // says what is wrong with this one.
        if (isNumber(object) && !longValueOf(object)) {
            NSLog("%s ERROR: Number %s for parameter %d does not fit in 32 bits",
                  "-[NSAppleScript(TNUtils) tnExecuteHandler:error:withParameters:]",
                  qUtf8Printable(platform::description(object)), position);
            return std::nullopt;
        }
        const NSAppleEventDescriptorPtr descriptor = parameterDescriptor(object);
        if (!descriptor) {
            NSLog("%s ERROR: Unrecognized type for parameter %d",
                  "-[NSAppleScript(TNUtils) tnExecuteHandler:error:withParameters:]", position);
            return std::nullopt;
        }
        list->insertDescriptor(descriptor, position);
        ++position;
    }
    return tnExecuteHandler(script, handler, list, error);
}

} // namespace TNUtils
