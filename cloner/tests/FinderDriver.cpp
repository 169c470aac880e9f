#include "FinderDriver.h"

#include "desktop/FinderMessages.h"
#include "desktop/finder/FinderControl.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

namespace {

bool succeeded(const AppleEvent &event)
{
    return std::holds_alternative<AppleEvent>(desktop::sendAndWait(event));
}

// A window's property as the list gives it; 0 (or false) when it is absent.
template <typename Value>
Value property(const AEDesc &window, FourCharCode code, DescType type)
{
    const std::optional<AEDesc> value = desktop::entryOf(window, code);
    return value ? desktop::scalarOf<Value>(*value, type).value_or(Value{}) : Value{};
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
    const std::optional<AEDesc> list = desktop::entryOf(std::get<AppleEvent>(reply), keyDirectObject);
    const auto *items = list ? std::get_if<platform::AEItems>(&list->content) : nullptr;
    if (!items)
        return windows;
    for (const AEDesc &record : *items) {
        const std::optional<AEDesc> target = desktop::entryOf(record, finder::kTargetKey);
        windows.append({target ? NSAppleEventDescriptor::initWithAEDescNoCopy(AEDesc(*target))->stringValue() : QString(),
                        property<FourCharCode>(record, fourCharCode("pvew"), typeEnumerated),
                        property<quint8>(record, fourCharCode("tbvi"), typeBoolean) != 0,
                        property<qint32>(record, fourCharCode("sbwi"), typeSInt32),
                        property<QDRect>(record, fourCharCode("pbnd"), fourCharCode("qdrt"))});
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
