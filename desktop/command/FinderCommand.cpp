/*
 * Turns command-line requests into Apple Events for the desktop's Finder and its replies into JSON
 * or an exit status. finderCommand picks a subcommand by name, and toolbarCommand does the same
 * one level down. A subcommand checks its arguments before it looks up the Finder with
 * desktopFinder, so a misuse is reported even where no Finder runs. exchange and listWindows hold
 * the shared sending and error reporting. Nothing is kept between calls, so what is printed or
 * compared comes fresh from the Finder.
 */
#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace desktop {

namespace {

using namespace desktop::contract;

// How long the windows must stay the same to count as set up.
constexpr qint64 kSettleMilliseconds = 100;
// The least time a look at the windows gets, however little is left.
constexpr qint64 kLookMilliseconds = 1000;

// The byte count is passed along, so the text goes out as it is. The indented form ends with its
// own line break, so none is added, and an empty list still prints an array that a reader can
// parse.
void printJson(const QJsonArray &array)
{
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}

// Sends and waits; a failure is reported as the command's.
std::optional<AppleEvent> exchange(const CommandLine &command, const AppleEvent &event, const QString &what,
                                   qint32 timeOutInTicks = kAEDefaultTimeout)
{
    // The variant holds either the reply or an error code. The message is reported here, so
    // callers only pass the failure on. setCommand and clickCommand call sendAndWait themselves
    // because they word errAENoSuchObject in their own way.
    std::variant<AppleEvent, OSErr> reply = sendAndWait(event, timeOutInTicks);
    if (const OSErr *error = std::get_if<OSErr>(&reply)) {
        command.failed(what + QStringLiteral(": ") + errorText(*error));
        return std::nullopt;
    }
    return std::get<AppleEvent>(std::move(reply));
}

// Gives nullopt when no list was obtained but an empty list when the reply holds no windows.
// Callers must keep the two apart, since zero windows is a valid count to wait for. The time-out
// is in ticks, 60 to the second.
std::optional<QList<ListedWindow>> listWindows(const CommandLine &command, const ProcessSerialNumber &finder,
                                               qint32 timeOutInTicks = kAEDefaultTimeout)
{
    const std::optional<AppleEvent> reply = exchange(command, standInEvent(finder, kListWindowsEventID),
                                                     QStringLiteral("cannot list the windows"), timeOutInTicks);
    const std::optional<QList<AEDesc>> records = reply ? listOfReply(*reply) : std::nullopt;
    if (!records)
        return std::nullopt;
    QList<ListedWindow> windows;
    for (const AEDesc &record : *records) {
        // A record that does not read as a window is left out, so waitCommand counts only the
        // readable ones.
        if (const std::optional<ListedWindow> window = listedWindowOfRecord(record))
            windows.append(*window);
    }
    return windows;
}

// windowsCommand prints this object and waitCommand compares it between looks. A key added here
// also becomes part of what must hold still before a wait succeeds, so a value that keeps changing
// by itself would make waits run out.
QJsonObject windowJson(const ListedWindow &window)
{
    const WindowProperties &properties = window.properties;
    const QDRect &bounds = properties.bounds;
    // The bounds go out in the order in which boundsOfText reads them, so the four printed numbers
    // can be handed back to 'finder set --bounds'.
    return QJsonObject{
        {QStringLiteral("index"), window.index},
        {QStringLiteral("target"), properties.target},
        {QStringLiteral("view"), finderViewName(properties.view)},
        {QStringLiteral("toolbarVisible"), properties.toolbarVisible},
        {QStringLiteral("sidebarWidth"), properties.sidebarWidth},
        {QStringLiteral("bounds"), QJsonArray{bounds.top, bounds.left, bounds.bottom, bounds.right}},
    };
}

int openCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder open"), QStringLiteral("FOLDER"),
                        QStringLiteral("Opens a new Finder window on a folder, in front."));
    command.addArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder to show."));
    if (const std::optional<int> status = command.parse(arguments, 1, 1))
        return *status;
    const QString given = command.positional().first();
    const QFileInfo folder(absolutePathOf(given));
    // Checked first, so that a wrong folder leaves no window behind.
    if (!folder.exists())
        return command.failed(QStringLiteral("there is no folder %1").arg(given));
    if (!folder.isDir())
        return command.failed(QStringLiteral("%1 is not a folder").arg(given));
    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    // The order matters: the property event names no window, and setCommand uses the same kind of
    // event to change the front one, so the new window must exist first. The || stops at the first
    // failure; otherwise a window that was already open could be turned to the folder when none
    // was made.
    if (!exchange(command, makeWindowEvent(*finder), QStringLiteral("cannot make a window"))
        || !exchange(command, setPropertyEvent(*finder, pTarget, targetValue(folder.absoluteFilePath())),
                     QStringLiteral("cannot show %1").arg(given)))
        return kFailed;
    return kSucceeded;
}

int windowsCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder windows"), QString(),
                        QStringLiteral("Prints the Finder's windows, front first, as JSON: index, target, view\n"
                                       "(icon, list, column or flow), toolbarVisible, sidebarWidth and bounds (top,\n"
                                       "left, bottom, right)."));
    if (const std::optional<int> status = command.parse(arguments, 0, 0))
        return *status;
    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    const std::optional<QList<ListedWindow>> windows = finder ? listWindows(command, *finder) : std::nullopt;
    if (!windows)
        return kFailed;
    QJsonArray array;
    for (const ListedWindow &window : *windows)
        array.append(windowJson(window));
    printJson(array);
    return kSucceeded;
}

// Reads four whole numbers in the order top, left, bottom, right: '20, 10, 420, 610' gives top 20,
// left 10, bottom 420 and right 610. Whether they make a usable window is left to the caller.
std::optional<QDRect> boundsOfText(const QString &text)
{
    // split keeps empty parts, so '1,2,3' with 3 parts and '1,2,3,4,' with 5 are both refused.
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    qint16 values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // toShort fails on an empty part and on a number outside 16 bits, such as 40000, so no
        // value wraps round into a wrong coordinate.
        values[i] = parts[i].trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QDRect{values[0], values[1], values[2], values[3]};
}

// Works in two passes: the options become property and value pairs in writes, where a bad one
// returns at once, and only then are the pairs sent. So '--view list --bounds 1,2,3' leaves the
// view as it was, because the bounds fail before anything goes out.
int setCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder set"),
                        QStringLiteral("[--view VIEW] [--toolbar yes|no] [--sidebar WIDTH] [--bounds T,L,B,R]"),
                        QStringLiteral("Changes the front Finder window. Every value is checked before any is written."));
    QCommandLineParser &parser = command.parser();
    command.addOption({QStringLiteral("view"),
                      QStringLiteral("icon, list, column or flow, as 'finder windows' prints them; the codes\n"
                                     "icnv, lsvw, clvw and flvw are taken too."),
                      QStringLiteral("VIEW")});
    command.addOption({QStringLiteral("toolbar"), QStringLiteral("Whether the toolbar shows: yes or no."),
                      QStringLiteral("yes|no")});
    command.addOption({QStringLiteral("sidebar"), QStringLiteral("The sidebar's width in points, 0 or more."),
                      QStringLiteral("WIDTH")});
    command.addOption({QStringLiteral("bounds"),
                      QStringLiteral("Top, left, bottom, right in points from the main screen's top left;\n"
                                     "bottom below top and right of left, at most %1 points apart each way.")
                          .arg(kMaxWindowExtent),
                      QStringLiteral("T,L,B,R")});
    if (const std::optional<int> status = command.parse(arguments, 0, 0))
        return *status;

    // In the order in which Frestle sets up a copy, whatever the options' order.
    QList<std::pair<DescType, AEDesc>> writes;
    if (parser.isSet(QStringLiteral("view"))) {
        const QString text = parser.value(QStringLiteral("view"));
        const std::optional<FourCharCode> view = finderViewNamed(text);
        if (!view)
            return command.misused(
                QStringLiteral("--view %1: the views are icon, list, column and flow (or icnv, lsvw, clvw and flvw)")
                    .arg(text));
        writes.append({pView, viewValue(*view)});
    }
    if (parser.isSet(QStringLiteral("sidebar"))) {
        const QString text = parser.value(QStringLiteral("sidebar"));
        bool ok = false;
        const qint32 width = text.toInt(&ok);
        if (!ok || !isSidebarWidth(width))
            return command.misused(QStringLiteral("--sidebar %1: give a width of 0 or more points").arg(text));
        writes.append({pSidebarWidth, sidebarWidthValue(width)});
    }
    if (parser.isSet(QStringLiteral("toolbar"))) {
        const QString text = parser.value(QStringLiteral("toolbar"));
        // The comparison is exact, so 'Yes' or '1' is refused rather than taken as no.
        if (text != QLatin1String("yes") && text != QLatin1String("no"))
            return command.misused(QStringLiteral("--toolbar %1: say yes or no").arg(text));
        writes.append({pToolbarVisible, toolbarVisibleValue(text == QLatin1String("yes"))});
    }
    if (parser.isSet(QStringLiteral("bounds"))) {
        const QString text = parser.value(QStringLiteral("bounds"));
        const std::optional<QDRect> bounds = boundsOfText(text);
        // Four readable numbers are not enough: 100,50,80,400 passes boundsOfText, but its bottom,
        // 80, lies above its top, 100. This comes before the extent test so that a reversed
        // rectangle gets this message and not the one about size.
        if (!bounds || !isWindowBounds(*bounds))
            return command.misused(QStringLiteral("--bounds %1: give top,left,bottom,right, numbers from -32768 to "
                                                  "32767 with bottom below top and right of left").arg(text));
        // The Finder would cut such a window down; say so rather than set another size.
        if (!fitsWindowExtent(*bounds))
            return command.misused(QStringLiteral("--bounds %1: a window is at most %2 points wide and %2 high")
                                       .arg(text, QString::number(kMaxWindowExtent)));
        writes.append({pBounds, boundsValue(*bounds)});
    }
    // Reached when no option was given. Without this the loop below would send nothing and the
    // command would report success.
    if (writes.isEmpty())
        return command.misused(QStringLiteral("nothing to set"));

    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    // Each write waits for its reply before the next goes out, which keeps the order of the list.
    // The first error ends the command, and the writes before it stay in effect.
    for (const auto &[property, value] : writes) {
        std::variant<AppleEvent, OSErr> reply = sendAndWait(setPropertyEvent(*finder, property, value));
        if (const OSErr *error = std::get_if<OSErr>(&reply))
            return command.failed(*error == errAENoSuchObject ? QStringLiteral("the Finder has no window")
                                                              : errorText(*error));
    }
    return kSucceeded;
}

int waitCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder wait"), QStringLiteral("--windows N [--timeout SECONDS]"),
                        QStringLiteral("Waits until the Finder has N windows and they have stopped changing (an\n"
                                       "application sets a new window up after making it); fails when the time runs\n"
                                       "out first."));
    QCommandLineParser &parser = command.parser();
    command.addOption({QStringLiteral("windows"), QStringLiteral("The number of windows to wait for."), QStringLiteral("N")});
    command.addOption({QStringLiteral("timeout"), QStringLiteral("How long to wait at most (10 seconds by default)."),
                      QStringLiteral("SECONDS"), QStringLiteral("10")});
    if (const std::optional<int> status = command.parse(arguments, 0, 0))
        return *status;
    bool ok = false;
    const int wanted = parser.value(QStringLiteral("windows")).toInt(&ok);
    if (!parser.isSet(QStringLiteral("windows")) || !ok || wanted < 0)
        return command.misused(QStringLiteral("--windows: give the number of windows to wait for"));
    const double seconds = parser.value(QStringLiteral("timeout")).toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 24 * 3600)
        return command.misused(QStringLiteral("--timeout %1: give a number of seconds").arg(parser.value(QStringLiteral("timeout"))));

    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    // Fractions count, so 0.5 gives 500 milliseconds. The clock starts after the Finder was found,
    // so that search does not use up the time.
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    // What the last look saw. It starts empty, so a wait for one or more windows needs at least
    // two looks, while a wait for 0 can end at the first.
    QList<QJsonObject> previous;
    // Each round looks, compares, checks the deadline and pauses, in that order. As the deadline
    // comes after the comparison, even a time-out of 0 gets one look, and a match on the last look
    // still counts as success.
    for (;;) {
        // A Finder that stops answering ends the wait with the time given,
        // not with the send's own time-out (each look may take a second).
        const qint64 lookMilliseconds = std::min<qint64>(std::max<qint64>(deadline.remainingTime(), kLookMilliseconds),
                                                         platform::defaultTimeoutMilliseconds());
        // A tick is a sixtieth of a second, and adding 999 rounds up: 1000 milliseconds give 60
        // ticks, and 1010 give 61 (60.6 rounded up), so a look is not cut shorter than planned.
        const std::optional<QList<ListedWindow>> windows =
            listWindows(command, *finder, qint32((lookMilliseconds * 60 + 999) / 1000));
        if (!windows)
            return kFailed;
        QList<QJsonObject> listing;
        for (const ListedWindow &window : *windows)
            listing.append(windowJson(window));
        // An application sets a new window up after making it: the windows
        // count once they look the same twice in a row.
        if (windows->size() == wanted && listing == previous)
            return kSucceeded;
        if (deadline.hasExpired())
            return command.failed(QStringLiteral("the Finder has %1, not %2, after %3")
                                      .arg(counted(double(windows->size()), QStringLiteral("window")),
                                           QString::number(wanted), counted(seconds, QStringLiteral("second"))));
        previous = listing;
        // Pausing in an event loop instead of sleeping lets this thread go on handling events.
        // Near the end the pause shrinks to the time left: with 30 milliseconds to go it is set to
        // 30, not 100, and a last look follows.
        QEventLoop pause;
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, kSettleMilliseconds), &pause,
                           &QEventLoop::quit);
        pause.exec();
    }
}

int clickCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder click"), QStringLiteral("NAME"),
                        QStringLiteral("Clicks the toolbar button of that name in the front Finder window, as a\n"
                                       "user would: an application's button launches or reopens it."));
    command.addArgument(QStringLiteral("NAME"),
                                           QStringLiteral("The button's name: an application's without \".app\"."));
    if (const std::optional<int> status = command.parse(arguments, 1, 1))
        return *status;
    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    const QString name = command.positional().first();
    AppleEvent click = standInEvent(*finder, kClickToolbarItemEventID);
    // The name travels as the event's direct object. Matching it to a button is left to the
    // Finder, which answers errAENoSuchObject when the front window has none of that name.
    AEPutParamDesc(click, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(name)->aeDesc());
    std::variant<AppleEvent, OSErr> reply = sendAndWait(click);
    if (const OSErr *error = std::get_if<OSErr>(&reply))
        return command.failed(*error == errAENoSuchObject
                                  ? QStringLiteral("the front Finder window has no toolbar button %1").arg(name)
                                  : errorText(*error));
    return kSucceeded;
}

int toolbarAddCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder toolbar add"), QStringLiteral("ITEM"),
                        QStringLiteral("Puts a file, folder or application at the end of the Finder's toolbar,\n"
                                       "in every window, and keeps it in the Finder's preferences."));
    command.addArgument(QStringLiteral("ITEM"), QStringLiteral("The item to add."));
    if (const std::optional<int> status = command.parse(arguments, 1, 1))
        return *status;
    const QString given = command.positional().first();
    const QFileInfo item(absolutePathOf(given));
    if (!item.exists())
        return command.failed(QStringLiteral("there is no file or folder %1").arg(given));
    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    AppleEvent add = standInEvent(*finder, kAddToolbarItemEventID);
    // The path must be absolute, because the Finder is a process of its own and cannot tell which
    // directory this command was started in.
    AEPutParamDesc(add, keyDirectObject, targetValue(item.absoluteFilePath()));
    return exchange(command, add, QStringLiteral("cannot add %1").arg(given)) ? kSucceeded : kFailed;
}

int toolbarListCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("finder toolbar list"), QString(),
                        QStringLiteral("Prints the toolbar's items as JSON: name and path of a file item, identifier\n"
                                       "of one of the Finder's own."));
    if (const std::optional<int> status = command.parse(arguments, 0, 0))
        return *status;
    const std::optional<ProcessSerialNumber> finder = desktopFinder(command);
    if (!finder)
        return kFailed;
    const std::optional<AppleEvent> reply =
        exchange(command, standInEvent(*finder, kListToolbarItemsEventID), QStringLiteral("cannot list the toolbar"));
    // One test covers both failures, no reply and a reply without a list. A toolbar without items
    // is an empty list, not a failure, and prints an empty array.
    const std::optional<QList<AEDesc>> records = reply ? listOfReply(*reply) : std::nullopt;
    if (!records)
        return kFailed;
    QJsonArray array;
    for (const AEDesc &record : *records) {
        const std::optional<ToolbarItem> item = toolbarItemOfRecord(record);
        if (!item)
            continue;
        // The identifier decides the kind. An item of the Finder's own is printed with that key
        // alone; a file item has it empty and gets name and path instead, so a reader can tell the
        // kinds apart by the keys present.
        if (!item->identifier.isEmpty())
            array.append(QJsonObject{{QStringLiteral("identifier"), item->identifier}});
        else
            array.append(QJsonObject{{QStringLiteral("name"), item->name}, {QStringLiteral("path"), item->path}});
    }
    printJson(array);
    return kSucceeded;
}

// A handler gets the arguments after its own name: 'finder toolbar add FILE' passes through
// finderCommand's table and then this one, and toolbarAddCommand sees only FILE.
int toolbarCommand(const QStringList &arguments)
{
    return runGroup(QStringLiteral("finder toolbar"), QStringLiteral("The Finder's toolbar items."),
                    {
                        {QStringLiteral("add"), QStringLiteral("add an item to the toolbar"), toolbarAddCommand},
                        {QStringLiteral("list"), QStringLiteral("print the toolbar's items"), toolbarListCommand},
                    },
                    arguments);
}

} // namespace

// A new subcommand needs a function with this same signature and an entry in the table; a group
// such as toolbarCommand fits in like any other.
int finderCommand(const QStringList &arguments)
{
    return runGroup(QStringLiteral("finder"), QStringLiteral("The desktop's Finder, driven through Apple Events."),
                    {
                        {QStringLiteral("open"), QStringLiteral("open a window on a folder"), openCommand},
                        {QStringLiteral("windows"), QStringLiteral("print the windows as JSON"), windowsCommand},
                        {QStringLiteral("set"), QStringLiteral("change the front window"), setCommand},
                        {QStringLiteral("wait"), QStringLiteral("wait for a number of windows"), waitCommand},
                        {QStringLiteral("click"), QStringLiteral("click a toolbar button"), clickCommand},
                        {QStringLiteral("toolbar"), QStringLiteral("add or list toolbar items"), toolbarCommand},
                    },
                    arguments);
}

} // namespace desktop
