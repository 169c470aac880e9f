/*
 * Holds the rules for a Finder window's properties: which values are valid, how they are named for
 * people, and how they are packed for events. A write's value passes through one of the OfValue
 * readers, which check type and range before anything is applied; the Value functions build what
 * those readers accept. Reads are packed apart by propertyReplyDesc, since a reply may use another
 * type than a write. The functions keep no state, so they can be called in any order.
 */
#include "desktop/contract/WindowProperties.h"

#include "platform/appleevents/DescriptorValues.h"

#include <QUrl>

namespace desktop::contract {

using platform::scalarOf;
using platform::valueDesc;

bool isFinderView(FourCharCode view)
{
    return view == kIconView || view == kListView || view == kColumnView || view == kFlowView;
}

namespace {

const std::pair<const char *, FourCharCode> kViewNames[] = {
    {"icon", kIconView}, {"list", kListView}, {"column", kColumnView}, {"flow", kFlowView}};

} // namespace

QString finderViewName(FourCharCode view)
{
    for (const auto &[name, code] : kViewNames) {
        if (code == view)
            return QLatin1String(name);
    }
    // Each cast keeps the low byte of the shifted code, highest byte first: 0x61626364 becomes
    // "abcd". The closing 0 ends the text.
    const char chars[] = {char(view >> 24), char(view >> 16), char(view >> 8), char(view), 0};
    return QString::fromLatin1(chars);
}

std::optional<FourCharCode> finderViewNamed(const QString &nameOrCode)
{
    for (const auto &[name, view] : kViewNames) {
        if (nameOrCode.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return view;
    }
    // Names are tried first, so a four-letter name such as "list" is matched as a name and never
    // read as a code.
    if (nameOrCode.size() != 4)
        return std::nullopt;
    FourCharCode view = 0;
    // Packs the characters with the first one highest, the reverse of finderViewName: "abcd"
    // becomes 0x61626364. The result still has to be one of the four views.
    for (const QChar c : nameOrCode)
        view = view << 8 | (c.unicode() & 0xFF);
    return isFinderView(view) ? std::optional(view) : std::nullopt;
}

bool isSidebarWidth(qint32 width)
{
    return width >= 0;
}

bool isWindowBounds(const QDRect &bounds)
{
    return bounds.bottom > bounds.top && bounds.right > bounds.left;
}

bool fitsWindowExtent(const QDRect &bounds)
{
    // In int: right - left of 16-bit values reaches 65535.
    return int(bounds.right) - bounds.left <= kMaxWindowExtent && int(bounds.bottom) - bounds.top <= kMaxWindowExtent;
}

// With left 100 and right 20100 the width is 20000, so right becomes 100 + 8192 = 8292. The new
// edge lies short of the old one, so it fits 16 bits again.
QDRect boundedWindowBounds(const QDRect &bounds)
{
    QDRect bounded = bounds;
    if (int(bounds.right) - bounds.left > kMaxWindowExtent)
        bounded.right = qint16(bounds.left + kMaxWindowExtent);
    if (int(bounds.bottom) - bounds.top > kMaxWindowExtent)
        bounded.bottom = qint16(bounds.top + kMaxWindowExtent);
    return bounded;
}

std::optional<AEDesc> propertyReplyDesc(const WindowProperties &window, DescType property)
{
    switch (property) {
    case pView:
        return valueDesc(typeEnumerated, window.view);
    case pToolbarVisible:
        return valueDesc(typeBoolean, quint8(window.toolbarVisible));
    case pSidebarWidth:
        return valueDesc(typeSInt32, window.sidebarWidth);
    case pBounds:
        return platform::qdRectDesc(window.bounds);
    }
    return std::nullopt;
}

std::optional<FourCharCode> viewOfValue(const AEDesc &value)
{
    const std::optional<FourCharCode> view = scalarOf<FourCharCode>(value, typeEnumerated);
    return view && isFinderView(*view) ? view : std::nullopt;
}

// Takes both forms, so a boolean from a read's reply can be written back as it is. Any number but
// 0 means visible, 2 and -1 included.
std::optional<bool> toolbarVisibleOfValue(const AEDesc &value)
{
    if (const std::optional<qint32> number = scalarOf<qint32>(value, typeSInt32))
        return *number != 0;
    if (const std::optional<quint8> flag = scalarOf<quint8>(value, typeBoolean))
        return *flag != 0;
    return std::nullopt;
}

std::optional<qint32> sidebarWidthOfValue(const AEDesc &value)
{
    const std::optional<qint32> width = scalarOf<qint32>(value, typeSInt32);
    return width && isSidebarWidth(*width) ? width : std::nullopt;
}

// Bounds without area are refused, not repaired; only then is an oversized rectangle cut, which
// leaves it with some area. A caller thus never gets bounds that fail fitsWindowExtent.
std::optional<QDRect> boundsOfValue(const AEDesc &value)
{
    const std::optional<QDRect> bounds = platform::qdRectOfDesc(value);
    if (!bounds || !isWindowBounds(*bounds))
        return std::nullopt;
    return boundedWindowBounds(*bounds);
}

std::optional<QString> targetOfValue(const AEDesc &value)
{
    const auto *bytes = std::get_if<QByteArray>(&value.content);
    // The type is compared as it stands, without coercion, so an alias or a text holding a path is
    // refused.
    if (value.descriptorType != typeFileURL || !bytes)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
    if (!url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

// False also covers values that are no file URL at all, so it does not mean that targetOfValue
// will give a path. For a name ending in %FF it is true, as the byte 0xFF never occurs in UTF-8.
bool namesNonUtf8Path(const AEDesc &value)
{
    const auto *bytes = std::get_if<QByteArray>(&value.content);
    if (value.descriptorType != typeFileURL || !bytes)
        return false;
    const QUrl url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
    if (!url.isLocalFile())
        return false;
    // QUrl decodes percent-escapes to text, turning stray bytes into U+FFFD;
    // the escapes themselves still show what the bytes were.
    return !QByteArrayView(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())).isValidUtf8();
}

AEDesc viewValue(FourCharCode view)
{
    return valueDesc(typeEnumerated, view);
}

AEDesc toolbarVisibleValue(bool visible)
{
    return valueDesc(typeSInt32, qint32(visible));
}

AEDesc sidebarWidthValue(qint32 width)
{
    return valueDesc(typeSInt32, width);
}

AEDesc boundsValue(const QDRect &bounds)
{
    return platform::qdRectDesc(bounds);
}

// The URL is percent-encoded, a space as %20 for example, which is what the strict parsing in
// targetOfValue expects; it turns the escapes back into the path.
AEDesc targetValue(const QString &path)
{
    AEDesc desc;
    AECreateDesc(typeFileURL, QUrl::fromLocalFile(path).toEncoded(), desc);
    return desc;
}

} // namespace desktop::contract
