/*
 * Finds one running application and sends it a single Apple event that asks for its windows,
 * presses an element or selects rows. uiCommand checks the arguments before it looks up or sends
 * anything, and exchange then waits for the reply and turns each failure into a message. An
 * application that does not handle the event counts as an error, except when its windows are only
 * being described: then it has an empty list. The JSON goes to standard output, and the outcome
 * becomes the exit status.
 */
#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "platform/appkit/UserInterfaceEvents.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace desktop {

namespace {

struct Application {
    ProcessSerialNumber psn;
    QString name; // as the messages call it
};

// Cuts only the last extension: "/Applications/Frestle Manager.app" gives "Frestle Manager", and
// "Tool 1.2.app" keeps its "1.2". An empty path gives an empty name.
QString bundleName(const QString &bundlePath)
{
    return QFileInfo(bundlePath).completeBaseName();
}

// APP as the user wrote it: a bundle identifier, a bundle's path as
// `desktop ps` shows it, or the bundle's name with or without ".app". The
// first application in the walk that matches wins.
std::optional<Application> findApplication(const QString &app)
{
    // Drops a trailing slash, as shells add when completing a folder's name: "/Apps/Tool.app/"
    // becomes "/Apps/Tool.app". A relative path stays relative, so it does not match an absolute
    // one.
    const QString cleaned = QDir::cleanPath(app);
    for (const platform::RunningApplication &running : platform::runningApplicationList()) {
        const QString identifier = running.information.value(kCFBundleIdentifierKey).toString();
        const QString path = running.information.value(kProcessBundlePathKey).toString();
        const QString name = bundleName(path);
        // A process may lack an identifier or a bundle path, which then reads as empty text. The
        // isEmpty tests keep such a process from matching an empty APP.
        if ((!identifier.isEmpty() && identifier == app) || (!path.isEmpty() && path == cleaned)
            || (!name.isEmpty() && (name == app || QFileInfo(path).fileName() == app)))
            return Application{running.psn, name.isEmpty() ? app : name};
    }
    return std::nullopt;
}

// The error number in a reply, 0 when there is none.
qint32 replyError(const AppleEvent &reply)
{
    AEDesc number;
    // A number that is absent and one that cannot be read as a 32-bit integer both count as 0,
    // which exchange takes for success.
    return AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number) == noErr
               ? platform::scalarOf<qint32>(number, typeSInt32).value_or(0)
               : 0;
}

// An application that does not handle the stand-in's window events shows
// no window a user could read or press.
bool showsNoWindows(const AppleEvent &reply)
{
    return replyError(reply) == errAEEventNotHandled;
}

// Sends the event and waits for the application to have done it; the reply,
// or nothing after saying why. A reply that says the application has no
// windows is passed back when noWindowsIsAnAnswer.
std::optional<AppleEvent> exchange(const CommandLine &command, const Application &application, const AppleEvent &event,
                                   bool noWindowsIsAnAnswer = false)
{
    AppleEvent reply;
    // Failure comes in two layers. This one means that no reply was had, for instance because the
    // wait timed out; an error the application itself reports arrives inside a reply and is looked
    // at below.
    if (const OSStatus error = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout)) {
        command.failed(QStringLiteral("%1: %2").arg(application.name, errorText(OSErr(error))));
        return std::nullopt;
    }
    const qint32 error = replyError(reply);
    // Tested ahead of the other errors because this one alone can be an answer. A caller that
    // passes true must check the reply with showsNoWindows before reading a result from it.
    if (error == errAEEventNotHandled) {
        if (noWindowsIsAnAnswer)
            return reply;
        command.failed(QStringLiteral("%1 has no windows to act on").arg(application.name));
        return std::nullopt;
    }
    if (error != 0) {
        // The application's own words are preferred, since they can name the element or row that
        // was missing; the number's general text stands in when it sent none.
        const QString words = platform::errorStringOfReply(reply);
        command.failed(QStringLiteral("%1: %2").arg(application.name, words.isEmpty() ? errorText(OSErr(error)) : words));
        return std::nullopt;
    }
    return reply;
}

AppleEvent textEvent(const ProcessSerialNumber &psn, AEEventID eventID, const QString &text)
{
    AppleEvent event = platform::eventTo(psn, platform::kStandInEventClass, eventID);
    AEPutParamDesc(event, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(text)->aeDesc());
    return event;
}

AppleEvent textsEvent(const ProcessSerialNumber &psn, AEEventID eventID, const QStringList &texts)
{
    AppleEvent event = platform::eventTo(psn, platform::kStandInEventClass, eventID);
    AEDescList list;
    AECreateList(false, list);
    // Index 0 appends to the list. With no texts the list is still sent, but empty, and that is
    // what clears the selection.
    for (const QString &text : texts)
        AEPutDesc(list, 0, NSAppleEventDescriptor::descriptorWithString(text)->aeDesc());
    AEPutParamDesc(event, keyDirectObject, list);
    return event;
}

int describe(const CommandLine &command, const Application &application)
{
    const std::optional<AppleEvent> reply =
        exchange(command, application,
                 platform::eventTo(application.psn, platform::kStandInEventClass, platform::kDescribeWindowsEventID),
                 true);
    // exchange has already said why, so nothing more is printed here.
    if (!reply)
        return kFailed;
    // Scripts read the list whatever the application: one without windows
    // has an empty one.
    QJsonDocument document{QJsonArray()};
    if (!showsNoWindows(*reply)) {
        AEDesc text;
        // The wildcard takes the result in whatever type it was sent, so the type is checked here
        // instead: content other than bytes gives a null pointer. That, like bytes that do not
        // parse, leaves a document that is not an array and ends in the message below.
        const QByteArray *json = AEGetParamDesc(*reply, keyDirectObject, typeWildCard, text) == noErr
                                     ? std::get_if<QByteArray>(&text.content)
                                     : nullptr;
        // Printed as the application's own JSON once it reads as such.
        document = json ? QJsonDocument::fromJson(*json) : QJsonDocument();
        if (!document.isArray())
            return command.failed(QStringLiteral("%1 answered with no description of its windows").arg(application.name));
    }
    const QByteArray output = document.toJson(QJsonDocument::Indented);
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return kSucceeded;
}

} // namespace

int uiCommand(const QStringList &arguments)
{
    CommandLine command(
        QStringLiteral("ui"), QStringLiteral("APP [click NAME | select [TEXT...]]"),
        QStringLiteral(
            "Reads and drives an application's windows as a screen reader does, through\n"
            "their accessible names.\n"
            "\n"
            "  desktop ui APP              prints the windows, active one first, as JSON:\n"
            "                              each element's role, name and whether it is\n"
            "                              enabled (a menu item also its menu); a table's\n"
            "                              columns, each row's cell texts and the selected\n"
            "                              rows. An application without windows prints [].\n"
            "  desktop ui APP click NAME   presses the button of that name, or the menu item\n"
            "                              \"Menu > Item\" (or just \"Item\" when no other\n"
            "                              menu item has that name), and returns once the\n"
            "                              application has handled the press\n"
            "  desktop ui APP select TEXT… selects the table rows whose first cell is one of\n"
            "                              the texts; with no text, clears the selection.\n"
            "                              Put -- before a text that starts with a dash.\n"
            "\n"
            "APP is the application's bundle identifier, its bundle as 'desktop ps' shows\n"
            "it, or the bundle's name (\"Frestle Manager\"). An application, element or row\n"
            "that is not there is an error (status 1) that says which, and changes nothing."));
    command.addArgument(QStringLiteral("APP"), QStringLiteral("The application."));
    command.addArgument(QStringLiteral("ACTION"), QStringLiteral("click or select; none to print the windows."));
    command.addArgument(QStringLiteral("NAME|TEXT..."), QStringLiteral("The name to click, or the row texts."));
    // Only APP is required, and the upper end stays open because select takes any number of texts.
    // The counts that depend on the action are checked below.
    if (const std::optional<int> status = command.parse(arguments, 1, -1))
        return *status;
    const QStringList positional = command.positional();
    const QString verb = positional.value(1);
    // The size is tested as well as the text: without an action verb is empty and passes, while an
    // action given as "" is refused. From here on an empty verb therefore means that none was
    // given.
    if (positional.size() > 1 && verb != QLatin1String("click") && verb != QLatin1String("select"))
        return command.misused(QStringLiteral("unknown action '%1'; use click or select").arg(verb));
    // The three are APP, click and NAME, which makes at(2) below valid. An unquoted `click Save
    // As` arrives as four and gets the hint about quoting.
    if (verb == QLatin1String("click") && positional.size() != 3)
        return command.misused(positional.size() < 3 ? QStringLiteral("click needs the NAME of a button or menu item")
                                                      : QStringLiteral("click takes one NAME; quote a name with spaces"));
    if (!insideDesktop(command))
        return kFailed;
    const std::optional<Application> application = findApplication(positional.first());
    if (!application)
        return command.failed(QStringLiteral("no application '%1' runs on this desktop (see 'desktop ps')").arg(positional.first()));

    if (verb.isEmpty())
        return describe(command, *application);
    // `select A B` sends the texts A and B; `select` alone leaves mid(2) empty.
    const AppleEvent event = verb == QLatin1String("click")
                                 ? textEvent(application->psn, platform::kPressEventID, positional.at(2))
                                 : textsEvent(application->psn, platform::kSelectRowsEventID, positional.mid(2));
    return exchange(command, *application, event) ? kSucceeded : kFailed;
}

} // namespace desktop
