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
#include <cstring>

namespace desktop {

namespace {

constexpr FourCharCode pView = fourCharCode("pvew");
constexpr FourCharCode pToolbarVisible = fourCharCode("tbvi");
constexpr FourCharCode pSidebarWidth = fourCharCode("sbwi");
constexpr FourCharCode pBounds = fourCharCode("pbnd");
constexpr FourCharCode pTarget = fourCharCode("fvtg");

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

std::optional<AEDesc> entry(const AEDesc &record, AEKeyword keyword)
{
    AEDesc value;
    if (AEGetParamDesc(record, keyword, typeWildCard, value) != noErr)
        return std::nullopt;
    return value;
}

QString text(const std::optional<AEDesc> &desc)
{
    return desc ? NSAppleEventDescriptor::initWithAEDescNoCopy(AEDesc(*desc))->stringValue() : QString();
}

template <typename Value>
Value scalar(const std::optional<AEDesc> &desc)
{
    Value value{};
    const QByteArray *bytes = desc ? std::get_if<QByteArray>(&desc->content) : nullptr;
    if (bytes && bytes->size() == qsizetype(sizeof value))
        std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

QString codeText(FourCharCode code)
{
    const char chars[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return QString::fromLatin1(chars);
}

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
        const QDRect bounds = scalar<QDRect>(entry(window, pBounds));
        array.append(QJsonObject{
            {QStringLiteral("index"), scalar<qint32>(entry(window, finder::kIndexKey))},
            {QStringLiteral("target"), text(entry(window, finder::kTargetKey))},
            {QStringLiteral("view"), codeText(scalar<FourCharCode>(entry(window, pView)))},
            {QStringLiteral("toolbarVisible"), scalar<quint8>(entry(window, pToolbarVisible)) != 0},
            {QStringLiteral("sidebarWidth"), scalar<qint32>(entry(window, pSidebarWidth))},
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
        if (const std::optional<AEDesc> identifier = entry(item, finder::kIdentifierKey))
            array.append(QJsonObject{{QStringLiteral("identifier"), text(identifier)}});
        else
            array.append(QJsonObject{{QStringLiteral("name"), text(entry(item, finder::kNameKey))},
                                     {QStringLiteral("path"), text(entry(item, finder::kPathKey))}});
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
        values[i] = parts[i].trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QDRect{values[0], values[1], values[2], values[3]};
}

// set [--view CODE] [--toolbar yes|no] [--sidebar N] [--bounds T,L,B,R]:
// the writes go out in that order, as Frestle sends them.
std::optional<int> setProperties(const ProcessSerialNumber &finder, const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.size() % 2 != 0)
        return std::nullopt;
    QList<std::pair<FourCharCode, AEDesc>> writes;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString &option = arguments[i];
        const QString &value = arguments[i + 1];
        if (option == QLatin1String("--view")) {
            const std::optional<FourCharCode> view = codeOf(value);
            if (!view)
                return std::nullopt;
            writes.append({pView, valueDesc(typeEnumerated, *view)});
        } else if (option == QLatin1String("--toolbar") && (value == QLatin1String("yes") || value == QLatin1String("no"))) {
            writes.append({pToolbarVisible, valueDesc(typeSInt32, qint32(value == QLatin1String("yes")))});
        } else if (option == QLatin1String("--sidebar")) {
            bool ok = false;
            const qint32 width = value.toInt(&ok);
            if (!ok)
                return std::nullopt;
            writes.append({pSidebarWidth, valueDesc(typeSInt32, width)});
        } else if (option == QLatin1String("--bounds")) {
            const std::optional<QDRect> bounds = parseBounds(value);
            if (!bounds)
                return std::nullopt;
            writes.append({pBounds, valueDesc(fourCharCode("qdrt"), *bounds)});
        } else {
            return std::nullopt;
        }
    }
    std::stable_sort(writes.begin(), writes.end(), [](const auto &a, const auto &b) {
        constexpr FourCharCode order[] = {pView, pSidebarWidth, pToolbarVisible, pBounds};
        return std::find(std::begin(order), std::end(order), a.first) < std::find(std::begin(order), std::end(order), b.first);
    });
    for (const auto &[property, value] : writes) {
        if (const int status = sendExpectingNoError("finder set", setFrontWindowPropertyEvent(finder, property, value)))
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
