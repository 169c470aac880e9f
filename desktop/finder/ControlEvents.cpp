#include "desktop/finder/ControlEvents.h"

#include "desktop/DescriptorValues.h"
#include "desktop/finder/Finder.h"
#include "desktop/finder/FinderControl.h"
#include "desktop/finder/FinderEvents.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/files/FileManagerErrors.h"

#include <QFileInfo>
#include <QUrl>

namespace finder {

namespace {

AEDesc textDesc(const QString &text)
{
    return NSAppleEventDescriptor::descriptorWithString(text)->aeDesc();
}

AEDesc windowRecord(const FinderWindow &window, qint32 index)
{
    AERecord record;
    AECreateList(true, record);
    AEPutParamDesc(record, kIndexKey, desktop::valueDesc(typeSInt32, index));
    AEPutParamDesc(record, kTargetKey, textDesc(window.state().target));
    for (const FourCharCode property :
         {fourCharCode("pvew"), fourCharCode("tbvi"), fourCharCode("sbwi"), fourCharCode("pbnd")}) {
        AEDesc value;
        if (windowProperty(window, property, value) == noErr)
            AEPutParamDesc(record, property, value);
    }
    return record;
}

AEDesc itemRecord(const ToolbarItem &item)
{
    AERecord record;
    AECreateList(true, record);
    if (!item.identifier.isEmpty()) {
        AEPutParamDesc(record, kIdentifierKey, textDesc(item.identifier));
        return record;
    }
    AEPutParamDesc(record, kNameKey, textDesc(item.name));
    AEPutParamDesc(record, kPathKey, textDesc(item.path));
    return record;
}

std::optional<QString> directText(const AppleEvent &event)
{
    AEDesc text;
    if (AEGetParamDesc(event, keyDirectObject, typeUnicodeText, text) != noErr)
        return std::nullopt;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(text))->stringValue();
}

} // namespace

void installControlEventHandlers(Finder &finder)
{
    AEInstallEventHandler(platform::kStandInEventClass, kListWindowsEventID, [&finder](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        qint32 index = 0;
        for (const FinderWindow *window : finder.windows())
            AEPutDesc(list, 0, windowRecord(*window, ++index));
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
    AEInstallEventHandler(platform::kStandInEventClass, kAddToolbarItemEventID, [&finder](const AppleEvent &event, AppleEvent &) {
        AEDesc url;
        if (AEGetParamDesc(event, keyDirectObject, typeFileURL, url) != noErr)
            return errAEParamMissed;
        const QFileInfo item(QUrl::fromEncoded(std::get<QByteArray>(url.content), QUrl::StrictMode).toLocalFile());
        if (!item.exists())
            return fnfErr;
        if (!addToolbarItem(item.absoluteFilePath()))
            return errAEEventFailed;
        finder.reloadToolbarItems();
        return noErr;
    });
    AEInstallEventHandler(platform::kStandInEventClass, kListToolbarItemsEventID, [&finder](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        for (const ToolbarItem &item : finder.toolbarItems())
            AEPutDesc(list, 0, itemRecord(item));
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
    AEInstallEventHandler(platform::kStandInEventClass, kClickToolbarItemEventID, [&finder](const AppleEvent &event, AppleEvent &) {
        const std::optional<QString> name = directText(event);
        if (!name)
            return errAEParamMissed;
        FinderWindow *front = finder.window(1);
        return front && front->clickToolbarItem(*name) ? noErr : errAENoSuchObject;
    });
}

} // namespace finder
