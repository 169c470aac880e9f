/*
 * Carries a script's command to an application and turns the answer into a Value or a ScriptError.
 * sendCommand converts the parameters first, has resolve find or launch the target, sends the
 * event and reads the reply's error number before its direct object. Serial numbers once found are
 * kept in a table shared by all commands and tied to the current bus address. When a send shows
 * that such a number is out of date, the entry is removed and the application is looked up once
 * more.
 */
#include "platform/applescript/ApplicationTargets.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/launch/ApplicationNames.h"
#include "platform/processes/ProcessLookup.h"

#include <QHash>

#include <chrono>
#include <utility>
#include <vector>

namespace platform::applescript {

namespace {

// The prefix keeps a name and an identifier with the same text apart, and case folding lets
// different spellings share an entry: "Finder" and "finder" both give "name:finder".
QString applicationKey(const Value &application)
{
    return (application.byIdentifier ? QStringLiteral("id:") : QStringLiteral("name:")) + application.text.toCaseFolded();
}

// Where each application named so far was found, on the desktop bus the
// process uses now (a test may run one desktop after another, and serial
// numbers are unique only within one bus).
QHash<QString, ProcessSerialNumber> &knownApplications()
{
    static QByteArray bus;
    static QHash<QString, ProcessSerialNumber> known;
    // The address is compared on each access, so entries of an earlier bus are gone before a
    // caller can look one up.
    const QByteArray current = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (current != bus) {
        bus = current;
        known.clear();
    }
    return known;
}

std::optional<ProcessSerialNumber> runningApplication(const Value &application)
{
    return application.byIdentifier ? firstApplicationWithBundleIdentifier(application.text)
                                    : runningApplicationNamed(application.text);
}

// Returning nullopt lets a caller fill in the error and leave in one statement, whatever its
// optional holds. A null error is allowed; the details are then dropped.
std::nullopt_t failed(ScriptError *error, int number, const QString &brief, const QString &application = {})
{
    if (error)
        *error = ScriptError{number, brief, application, {}};
    return std::nullopt;
}

// The running application, launched first when it does not run. A serial
// number found before is used as it is: bus names are never reused, so a
// send to one that has ended fails at once with procNotFound, and the
// caller then looks again.
std::optional<ProcessSerialNumber> resolve(const Value &application, bool useKnown, ScriptError *error)
{
    const QString key = applicationKey(application);
    if (useKnown) {
        const auto known = knownApplications().constFind(key);
        if (known != knownApplications().cend())
            return *known;
    }
    // Without a desktop there is nobody to tell, and nothing is launched.
    if (!runningApplications())
        return failed(error, connectionInvalid, QStringLiteral("Connection is invalid."), application.text);
    // Even when the table is bypassed, the running applications are searched before a launch, so
    // one that has been restarted meanwhile is used as it is.
    std::optional<ProcessSerialNumber> psn = runningApplication(application);
    if (!psn) {
        const std::optional<QString> bundle =
            application.byIdentifier ? findApplication(application.text) : findApplicationNamed(application.text);
        if (!bundle)
            return failed(error, errOSACantAccess, QStringLiteral("Can’t get %1.").arg(sourceText(application)));
        const LaunchOutcome launched = launchApplication(*bundle, LaunchInstance::ReuseRunning);
        if (!launched.application)
            return failed(error, -10810, QStringLiteral("The application can’t be opened: %1.").arg(launched.error),
                          application.text);
        // A started process is not yet a running application with a serial number, so this waits
        // for its process ID to turn up, no longer than the default time-out of a send.
        psn = waitForApplication(launched.application->pid, std::chrono::milliseconds(defaultTimeoutMilliseconds()));
        if (!psn)
            return failed(error, procNotFound, QStringLiteral("Application isn’t running."), application.text);
    }
    // Reached for found and launched applications alike, and replaces an older entry. Failures are
    // not stored, so the next command tries again.
    knownApplications().insert(key, *psn);
    return psn;
}

// Empty text and values that are not text count as absent, so that the caller falls back to the
// brief message and never shows a blank one.
std::optional<QString> replyText(const AppleEvent &reply, AEKeyword keyword)
{
    const std::optional<AEDesc> desc = entryOf(reply, keyword);
    if (!desc)
        return std::nullopt;
    const Value value = valueOf(*desc);
    if (value.kind != Value::Kind::Text || value.text.isEmpty())
        return std::nullopt;
    return value.text;
}

// nullopt means that the reply has no error number at all, which the caller takes as success.
std::optional<int> replyErrorNumber(const AppleEvent &reply)
{
    const std::optional<AEDesc> desc = entryOf(reply, keyErrorNumber);
    if (!desc)
        return std::nullopt;
    if (const auto number = scalarOf<qint32>(*desc, typeSInt32))
        return *number;
    if (const auto number = scalarOf<qint16>(*desc, typeSInt16))
        return *number;
    // A number is there but in neither integer size. It has to stay an error, since nullopt would
    // turn the failure into a success.
    return errAEEventFailed;
}

} // namespace

QString briefMessageForError(int number, const CommandEvent &command)
{
    // Stands in for the direct parameter in the messages. Without one, errAENoSuchObject reads
    // "Can’t get object."
    const QString object = command.direct ? sourceText(*command.direct) : QStringLiteral("object");
    switch (number) {
    case procNotFound: return QStringLiteral("Application isn’t running.");
    case connectionInvalid: return QStringLiteral("Connection is invalid.");
    // A file is shown by its HFS path; any other direct parameter is shown as in the script's
    // source.
    case -43: return QStringLiteral("File %1 wasn’t found.").arg(
            command.direct && command.direct->kind == Value::Kind::File ? hfsTextOfFile(command.direct->text) : object);
    case -48: return QStringLiteral("The operation can’t be completed because there is already an item with that name.");
    case errAECoercionFail: return QStringLiteral("Can’t make some data into the expected type.");
    case errAEDescNotFound: return QStringLiteral("Some parameter is missing for %1.").arg(command.name);
    case errAEWrongDataType: return QStringLiteral("Some data was the wrong type.");
    case errAEEventNotHandled: return QStringLiteral("Can’t continue %1.").arg(command.name);
    case errAETimeout: return QStringLiteral("AppleEvent timed out.");
    case errAEIllegalIndex: return QStringLiteral("Can’t get %1. Invalid index.").arg(object);
    case errAENotAnObjSpec:
    case errAENoSuchObject: return QStringLiteral("Can’t get %1.").arg(object);
    case errAEEventFailed: return QStringLiteral("AppleEvent handler failed.");
    case errAEPrivilegeError: return QStringLiteral("A privilege violation occurred.");
    // Numbers without words of their own are shown as they are: -50 gives "An error of type -50
    // has occurred."
    default: return QStringLiteral("An error of type %1 has occurred.").arg(number);
    }
}

std::optional<Value> sendCommand(const Value &application, const CommandEvent &command, ScriptError *error)
{
    if (application.kind != Value::Kind::Application)
        return failed(error, errOSAMessageNotUnderstood,
                      QStringLiteral("%1 doesn’t understand the “%2” message.").arg(sourceText(application), command.name));
    // The parameters first: one whose descriptor would be too large fails
    // before an application is looked for.
    std::vector<std::pair<AEKeyword, AEDesc>> parameters;
    if (command.direct) {
        // The error is handed on to boundedDescriptorOf, so a failure here returns without adding
        // one.
        std::optional<AEDesc> direct = boundedDescriptorOf(*command.direct, ItemForm::FileURLs, error);
        if (!direct)
            return std::nullopt;
        parameters.emplace_back(keyDirectObject, std::move(*direct));
    }
    for (const auto &[keyword, value] : command.parameters) {
        std::optional<AEDesc> desc = boundedDescriptorOf(value, ItemForm::FileURLs, error);
        if (!desc)
            return std::nullopt;
        parameters.emplace_back(keyword, std::move(*desc));
    }
    // At most two rounds. If a stored serial number belongs to an application that has quit, the
    // first send gives procNotFound and the entry is removed; the second round searches or
    // launches, then sends again. A second procNotFound is reported, as useKnown is false by then.
    for (const bool useKnown : {true, false}) {
        const std::optional<ProcessSerialNumber> psn = resolve(application, useKnown, error);
        if (!psn)
            return std::nullopt;
        // The event contains its target, so each round builds a new one, while the converted
        // parameters are reused.
        AppleEvent event = eventTo(*psn, command.eventClass, command.eventID);
        for (const auto &[keyword, desc] : parameters)
            AEPutParamDesc(event, keyword, desc);
        AppleEvent reply;
        const OSStatus sent = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout);
        // An application that ended since it was found never saw the event:
        // find it again (launching it) and send once more.
        if (sent == procNotFound && useKnown) {
            knownApplications().remove(applicationKey(application));
            continue;
        }
        // Other failures are not retried. After a time-out, for instance, the application may
        // already have acted on the event, and a second send could do the work twice.
        if (sent != noErr)
            return failed(error, sent, briefMessageForError(sent, command), application.text);
        // An error number of zero counts as success, so the reply's direct object is still used.
        if (const std::optional<int> number = replyErrorNumber(reply); number && *number != noErr)
            return failed(error, *number, replyText(reply, keyErrorString).value_or(briefMessageForError(*number, command)),
                          application.text);
        const std::optional<AEDesc> direct = entryOf(reply, keyDirectObject);
        // A reply without a result gives Value::nothing(), which callers can tell from nullopt,
        // the sign of failure.
        return direct ? valueOf(*direct, application.text) : Value::nothing();
    }
    return std::nullopt;
}

} // namespace platform::applescript
