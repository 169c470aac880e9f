/*
 * Turns the arguments of the finder subcommand into Apple Events to the running Finder, and the
 * replies to its two listings into JSON on standard output. finderCommand looks up the Finder,
 * picks the action and returns 0 for success, 1 for a failure reported on standard error, or
 * nothing when the arguments are wrong. Writes go through sendExpectingNoError, which drops the
 * reply; listings go through listReply, which unpacks the reply's list. Nothing is kept here
 * between calls: what changes is the Finder's own state.
 */
#include "desktop/Commands.h"

#include "desktop/FinderMessages.h"
#include "desktop/finder/FinderControl.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace desktop {

namespace {

// The first four serve twice, as keys of the window records that listWindows reads and as the
// properties that setProperties writes, so a changed code has to suit both. pTarget is written by
// the open subcommand; listings read the target under finder::kTargetKey.
constexpr FourCharCode pView = fourCharCode("pvew");
constexpr FourCharCode pToolbarVisible = fourCharCode("tbvi");
constexpr FourCharCode pSidebarWidth = fourCharCode("sbwi");
constexpr FourCharCode pBounds = fourCharCode("pbnd");
constexpr FourCharCode pTarget = fourCharCode("fvtg");
constexpr DescType typeQDRectangle = fourCharCode("qdrt");

int failed(const char *what, OSErr error)
{
    std::fprintf(stderr, "desktop: %s: error %d\n", what, int(error));
    return 1;
}

void printJson(const QJsonArray &array)
{
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}


// A missing entry gives a null QString, which becomes an empty JSON string. The descriptor is
// copied first because the NoCopy initializer takes over the one it is given.
QString text(const std::optional<AEDesc> &desc)
{
    return desc ? NSAppleEventDescriptor::initWithAEDescNoCopy(AEDesc(*desc))->stringValue() : QString();
}

// An entry that is absent, or that scalarOf cannot read as the given type, becomes Value{}. A
// window record without a sidebar width is therefore listed with 0, just like a real width of 0.
template <typename Value>
Value field(const AEDesc &record, AEKeyword keyword, DescType type)
{
    const std::optional<AEDesc> value = entryOf(record, keyword);
    return value ? scalarOf<Value>(*value, type).value_or(Value{}) : Value{};
}

// Takes the bytes from the highest down: 0x636C7677 gives "clvw". A code of 0, which field returns
// for a missing view, ends the string at its first byte and gives an empty text.
QString codeText(FourCharCode code)
{
    const char chars[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return QString::fromLatin1(chars);
}

// The inverse of codeText for four printable ASCII characters. Each one shifts the earlier ones up
// a byte, so "clvw" grows from 0x63 over 0x636C and 0x636C76 to 0x636C7677. A space counts as a
// character.
std::optional<FourCharCode> codeOf(const QString &text)
{
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return std::nullopt;
        code = code << 8 | c.unicode();
    }
    return code;
}

// The direct object of a reply, a list, as its items.
std::variant<QList<AEDesc>, OSErr> listReply(const ProcessSerialNumber &finder, AEEventID eventID)
{
    const std::variant<AppleEvent, OSErr> reply = sendAndWait(standInEvent(finder, eventID));
    if (const OSErr *error = std::get_if<OSErr>(&reply))
        return *error;
    AEDesc list;
    qsizetype count = 0;
    if (AEGetParamDesc(std::get<AppleEvent>(reply), keyDirectObject, typeAEList, list) != noErr
        || AECountItems(list, count) != noErr)
        return errAEReplyNotValid;
    QList<AEDesc> items;
    // Apple Event lists count from 1, so the last item is at count itself. An empty list skips the
    // loop and gives an empty result, not an error.
    for (qsizetype i = 1; i <= count; ++i) {
        AEDesc item;
        AEGetNthDesc(list, i, nullptr, item);
        items.append(std::move(item));
    }
    return items;
}

int listWindows(const ProcessSerialNumber &finder)
{
    const auto windows = listReply(finder, finder::kListWindowsEventID);
    if (const OSErr *error = std::get_if<OSErr>(&windows))
        return failed("finder windows", *error);
    QJsonArray array;
    for (const AEDesc &window : std::get<QList<AEDesc>>(windows)) {
        const QDRect bounds = field<QDRect>(window, pBounds, typeQDRectangle);
        array.append(QJsonObject{
            {QStringLiteral("index"), field<qint32>(window, finder::kIndexKey, typeSInt32)},
            {QStringLiteral("target"), text(entryOf(window, finder::kTargetKey))},
            {QStringLiteral("view"), codeText(field<FourCharCode>(window, pView, typeEnumerated))},
            {QStringLiteral("toolbarVisible"), field<quint8>(window, pToolbarVisible, typeBoolean) != 0},
            {QStringLiteral("sidebarWidth"), field<qint32>(window, pSidebarWidth, typeSInt32)},
            {QStringLiteral("bounds"), QJsonArray{bounds.top, bounds.left, bounds.bottom, bounds.right}},
        });
    }
    printJson(array);
    return 0;
}

int listToolbarItems(const ProcessSerialNumber &finder)
{
    const auto items = listReply(finder, finder::kListToolbarItemsEventID);
    if (const OSErr *error = std::get_if<OSErr>(&items))
        return failed("finder toolbar list", *error);
    QJsonArray array;
    for (const AEDesc &item : std::get<QList<AEDesc>>(items)) {
        // An item with an identifier is listed by that alone. Name and path are for items that
        // lack one, and either is empty if its entry is missing.
        if (const std::optional<AEDesc> identifier = entryOf(item, finder::kIdentifierKey))
            array.append(QJsonObject{{QStringLiteral("identifier"), text(identifier)}});
        else
            array.append(QJsonObject{{QStringLiteral("name"), text(entryOf(item, finder::kNameKey))},
                                     {QStringLiteral("path"), text(entryOf(item, finder::kPathKey))}});
    }
    printJson(array);
    return 0;
}

int sendExpectingNoError(const char *what, const AppleEvent &event)
{
    const std::variant<AppleEvent, OSErr> reply = sendAndWait(event);
    if (const OSErr *error = std::get_if<OSErr>(&reply))
        return failed(what, *error);
    return 0;
}

std::optional<QDRect> parseBounds(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    qint16 values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // toShort fails beyond 16 bits, so "0,0,400,40000" is refused rather than wrapped. Blanks
        // around a number are allowed.
        values[i] = parts[i].trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QDRect{values[0], values[1], values[2], values[3]};
}

// set [--view CODE] [--toolbar yes|no] [--sidebar N] [--bounds T,L,B,R]:
// one write per option given, in the order in which Frestle sets up a copy
// (view, sidebar width, toolbar, bounds), whatever the options' order.
std::optional<int> setProperties(const ProcessSerialNumber &finder, const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.size() % 2 != 0)
        return std::nullopt;
    // All options are parsed into this table before anything is sent, so a wrong argument leaves
    // the window untouched. The table's order is the sending order, and an option given twice
    // keeps its last value.
    std::pair<FourCharCode, std::optional<AEDesc>> writes[] = {
        {pView, {}}, {pSidebarWidth, {}}, {pToolbarVisible, {}}, {pBounds, {}}};
    auto &[view, sidebar, toolbar, bounds] = writes;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString &option = arguments[i];
        const QString &value = arguments[i + 1];
        bool ok = false;
        if (option == QLatin1String("--view")) {
            const std::optional<FourCharCode> code = codeOf(value);
            if (!code)
                return std::nullopt;
            view.second = valueDesc(typeEnumerated, *code);
        } else if (option == QLatin1String("--toolbar") && (value == QLatin1String("yes") || value == QLatin1String("no"))) {
            toolbar.second = valueDesc(typeSInt32, qint32(value == QLatin1String("yes")));
        } else if (const qint32 width = value.toInt(&ok); option == QLatin1String("--sidebar") && ok) {
            sidebar.second = valueDesc(typeSInt32, width);
        } else if (const std::optional<QDRect> rect = parseBounds(value); option == QLatin1String("--bounds") && rect) {
            bounds.second = valueDesc(typeQDRectangle, *rect);
        } else {
            // Also reached by a known option with an unusable value: "--toolbar maybe" fails the
            // test of its own branch, then those of --sidebar and --bounds.
            return std::nullopt;
        }
    }
    for (const auto &[property, value] : writes) {
        if (!value)
            continue;
        // Each property is an event of its own, so a failure stops the rest but leaves the earlier
        // writes in place.
        if (const int status = sendExpectingNoError("finder set", setFrontWindowPropertyEvent(finder, property, *value)))
            return status;
    }
    return 0;
}

} // namespace

std::optional<int> finderCommand(QStringList arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    const QString subcommand = arguments.takeFirst();
    const std::optional<ProcessSerialNumber> finder = finderProcess();
    if (!finder) {
        std::fputs("desktop: no Finder runs on this desktop\n", stderr);
        return 1;
    }
    if (subcommand == QLatin1String("open") && arguments.size() == 1) {
        // The new window gets its folder by a second event, addressed to window 1, so this relies
        // on the Finder having put the new window in front. The path is made absolute here,
        // against this command's own working folder, before it becomes a URL.
        if (const int status = sendExpectingNoError("finder open", makeFinderWindowEvent(*finder)))
            return status;
        return sendExpectingNoError(
            "finder open", setFrontWindowPropertyEvent(*finder, pTarget, fileURLDesc(QFileInfo(arguments[0]).absoluteFilePath())));
    }
    if (subcommand == QLatin1String("windows") && arguments.isEmpty())
        return listWindows(*finder);
    if (subcommand == QLatin1String("set"))
        return setProperties(*finder, arguments);
    if (subcommand == QLatin1String("click") && arguments.size() == 1) {
        AppleEvent click = standInEvent(*finder, finder::kClickToolbarItemEventID);
        AEPutParamDesc(click, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(arguments[0])->aeDesc());
        return sendExpectingNoError("finder click", click);
    }
    if (subcommand == QLatin1String("toolbar") && arguments == QStringList{QStringLiteral("list")})
        return listToolbarItems(*finder);
    if (subcommand == QLatin1String("toolbar") && arguments.size() == 2 && arguments[0] == QLatin1String("add")) {
        AppleEvent add = standInEvent(*finder, finder::kAddToolbarItemEventID);
        AEPutParamDesc(add, keyDirectObject, fileURLDesc(QFileInfo(arguments[1]).absoluteFilePath()));
        return sendExpectingNoError("finder toolbar add", add);
    }
    return std::nullopt;
}

} // namespace desktop
