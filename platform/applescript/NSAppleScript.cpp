/*
 * Ties a script's source to the interpreter and turns what a run yields into a descriptor or an
 * error dictionary. Both ways of executing compile first, then hand the compiled script and its
 * globals to runScript or callHandler, and last pass the value through descriptorOfResult. The
 * compiled form and the globals live as long as the object, so a variable declared global in one
 * execution is still set in the next. Failures in compiling, running or converting end in report,
 * which fills the caller's dictionary when there is one.
 */
#include "platform/applescript/NSAppleScript.h"

#include "platform/applescript/ScriptInterpreter.h"
#include "platform/applescript/ScriptParser.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include <new>

using namespace platform::applescript;

// The globals sit beside the compiled script because each execution makes a new interpreter and
// hands it these same values.
struct NSAppleScript::Private {
    QString source;
    std::optional<CompiledScript> compiled;
    ScriptGlobals globals;
};

namespace {

// Replaces the whole dictionary, so keys from an earlier error do not linger. The application's
// name goes in only when an application reported the error, so a caller can test for that key.
void report(const ScriptError &error, QVariantMap *errorInfo)
{
    if (!errorInfo)
        return;
    QVariantMap info;
    info.insert(NSAppleScriptErrorMessage, error.message());
    info.insert(NSAppleScriptErrorBriefMessage, error.brief);
    info.insert(NSAppleScriptErrorNumber, error.number);
    info.insert(NSAppleScriptErrorRange, QVariant::fromValue(NSRange{error.range.location, error.range.length}));
    if (!error.application.isEmpty())
        info.insert(NSAppleScriptErrorAppName, error.application);
    *errorInfo = info;
}

// The result as a descriptor; nil, with "Out of memory." in errorInfo, for
// one too large to make.
NSAppleEventDescriptorPtr descriptorOfResult(const Value &result, QVariantMap *errorInfo)
{
    ScriptError error;
    try {
        // By now the script has run, so a result too large to convert gives nil although the
        // script's effects remain.
        if (std::optional<AEDesc> desc = boundedDescriptorOf(result, ItemForm::AsTheyAre, &error))
            return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(*desc));
    } catch (const std::bad_alloc &) {
        error = outOfMemoryError();
    }
    report(error, errorInfo);
    return nullptr;
}

} // namespace

NSAppleScript::NSAppleScript(const QString &source)
    : d(std::make_unique<Private>())
{
    d->source = source;
}

NSAppleScript::~NSAppleScript() = default;

NSAppleScriptPtr NSAppleScript::initWithSource(const QString &source)
{
    return NSAppleScriptPtr(new NSAppleScript(source));
}

QString NSAppleScript::source() const
{
    return d->source;
}

bool NSAppleScript::isCompiled() const
{
    return d->compiled.has_value();
}

bool NSAppleScript::compileAndReturnError(QVariantMap *errorInfo)
{
    // Only success is kept: after a failure compiled stays empty, and the next call compiles the
    // source again.
    if (d->compiled)
        return true;
    ScriptError error;
    d->compiled = compileScript(d->source, &error);
    if (!d->compiled)
        report(error, errorInfo);
    return d->compiled.has_value();
}

NSAppleEventDescriptorPtr NSAppleScript::executeAndReturnError(QVariantMap *errorInfo)
{
    if (!compileAndReturnError(errorInfo))
        return nullptr;
    ScriptError error;
    const std::optional<Value> result = runScript(*d->compiled, d->globals, &error);
    if (!result) {
        report(error, errorInfo);
        return nullptr;
    }
    return descriptorOfResult(*result, errorInfo);
}

NSAppleEventDescriptorPtr NSAppleScript::executeAppleEvent(const NSAppleEventDescriptorPtr &event, QVariantMap *errorInfo)
{
    if (!compileAndReturnError(errorInfo))
        return nullptr;
    ScriptError error;
    std::optional<Value> result;
    if (event && event->eventClass() == kASAppleScriptSuite && event->eventID() == kASSubroutineEvent) {
        const NSAppleEventDescriptorPtr name = event->paramDescriptorForKeyword(keyASSubroutineName);
        const QString handler = name ? name->stringValue() : QString();
        ValueList arguments;
        // A list is spread into arguments, another value becomes the single argument, and no value
        // gives none: {1, 2} calls with two, 5 with one.
        if (const NSAppleEventDescriptorPtr direct = event->paramDescriptorForKeyword(keyDirectObject)) {
            const Value parameters = valueOf(direct->aeDesc());
            if (parameters.kind == Value::Kind::List)
                arguments = *parameters.items;
            else if (parameters.kind != Value::Kind::Nothing)
                arguments.push_back(parameters);
        }
        if (handler.isEmpty())
            error = ScriptError{errAEDescNotFound, QStringLiteral("Some parameter is missing for the handler call."), {}, {}};
        else
            result = callHandler(*d->compiled, d->globals, handler, arguments, &error);
    } else if (event && event->eventClass() == kCoreEventClass && event->eventID() == kAEOpenApplication) {
        result = runScript(*d->compiled, d->globals, &error);
    } else {
        // Each code is unpacked from its high byte down, class before ID, so class 'core' with ID
        // 'getd' reads coregetd. A null event also ends here, with both codes 0.
        const FourCharCode codes[] = {event ? event->eventClass() : 0, event ? event->eventID() : 0};
        QString name;
        for (const FourCharCode code : codes) {
            for (int shift = 24; shift >= 0; shift -= 8)
                name += QChar(char16_t((code >> shift) & 0xFF));
        }
        error = ScriptError{errOSAMessageNotUnderstood,
                            QStringLiteral("«script» doesn’t understand the “«event %1»” message.").arg(name), {}, {}};
    }
    if (!result) {
        report(error, errorInfo);
        return nullptr;
    }
    return descriptorOfResult(*result, errorInfo);
}
