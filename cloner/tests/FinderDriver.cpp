#include "FinderDriver.h"

#include "desktop/FinderMessages.h"
#include "desktop/finder/FinderControl.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <cstring>

namespace {

bool succeeded(const AppleEvent &event)
{
    return std::holds_alternative<AppleEvent>(desktop::sendAndWait(event));
}

AEDesc entry(const AEDesc &record, AEKeyword keyword)
{
    AEDesc value;
    AEGetParamDesc(record, keyword, typeWildCard, value);
    return value;
}

template <typename Value>
Value scalar(const AEDesc &desc)
{
    Value value{};
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (bytes && bytes->size() == qsizetype(sizeof value))
        std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

} // namespace

void PrintTo(const FinderWindowInfo &window, std::ostream *out)
{
    const FourCharCode v = window.view;
    const char view[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v), 0};
    *out << "{" << window.target.toStdString() << ", " << view << ", toolbar " << window.toolbarVisible
         << ", sidebar " << window.sidebarWidth << ", bounds " << window.bounds.top << "," << window.bounds.left << ","
         << window.bounds.bottom << "," << window.bounds.right << "}";
}

QList<FinderWindowInfo> finderWindows(const ProcessSerialNumber &finder)
{
    const auto reply = desktop::sendAndWait(desktop::standInEvent(finder, finder::kListWindowsEventID));
    QList<FinderWindowInfo> windows;
    if (!std::holds_alternative<AppleEvent>(reply))
        return windows;
    const AEDesc list = entry(std::get<AppleEvent>(reply), keyDirectObject);
    const auto *items = std::get_if<platform::AEItems>(&list.content);
    if (!items)
        return windows;
    for (const AEDesc &record : *items) {
        windows.append({NSAppleEventDescriptor::initWithAEDescNoCopy(entry(record, finder::kTargetKey))->stringValue(),
                        scalar<FourCharCode>(entry(record, fourCharCode("pvew"))),
                        scalar<quint8>(entry(record, fourCharCode("tbvi"))) != 0,
                        scalar<qint32>(entry(record, fourCharCode("sbwi"))),
                        scalar<QDRect>(entry(record, fourCharCode("pbnd")))});
    }
    return windows;
}

bool openFinderWindow(const ProcessSerialNumber &finder, const FinderWindowInfo &window)
{
    using desktop::setFrontWindowPropertyEvent;
    using desktop::valueDesc;
    return succeeded(desktop::makeFinderWindowEvent(finder))
        && succeeded(setFrontWindowPropertyEvent(finder, fourCharCode("pvew"), valueDesc(typeEnumerated, window.view)))
        && succeeded(setFrontWindowPropertyEvent(finder, fourCharCode("sbwi"),
                                                 valueDesc(typeSInt32, window.sidebarWidth)))
        && succeeded(setFrontWindowPropertyEvent(finder, fourCharCode("tbvi"),
                                                 valueDesc(typeSInt32, qint32(window.toolbarVisible))))
        && succeeded(setFrontWindowPropertyEvent(finder, fourCharCode("pbnd"),
                                                 valueDesc(fourCharCode("qdrt"), window.bounds)))
        && succeeded(setFrontWindowPropertyEvent(finder, fourCharCode("fvtg"), desktop::fileURLDesc(window.target)));
}

bool addFinderToolbarItem(const ProcessSerialNumber &finder, const QString &path)
{
    AppleEvent event = desktop::standInEvent(finder, finder::kAddToolbarItemEventID);
    AEPutParamDesc(event, keyDirectObject, desktop::fileURLDesc(path));
    return succeeded(event);
}

bool clickFinderToolbarItem(const ProcessSerialNumber &finder, const QString &name)
{
    AppleEvent event = desktop::standInEvent(finder, finder::kClickToolbarItemEventID);
    AEPutParamDesc(event, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(name)->aeDesc());
    return succeeded(event);
}
