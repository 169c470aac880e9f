/*
 * Installs the handlers through which tools list the Finder's windows and toolbar items, add an
 * item and click one. Each handler unpacks its parameter, asks the Finder or its front window, and
 * answers with a list in the reply or with an error code. The handlers hold no state of their own:
 * what they report is read from the Finder at the time of the event.
 */
#include "desktop/finder/ControlEvents.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/finder/Finder.h"
#include "desktop/finder/ToolbarItems.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/files/FileManagerErrors.h"

#include <QFileInfo>

namespace finder {

namespace {

using namespace desktop::contract;

std::optional<QString> directText(const AppleEvent &event)
{
    AEDesc text;
    if (AEGetParamDesc(event, keyDirectObject, typeUnicodeText, text) != noErr)
        return std::nullopt;
    // The descriptor is moved in because the NoCopy initialiser takes it over; it must not be used
    // here afterwards.
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(text))->stringValue();
}

} // namespace

// The handlers keep a reference to the Finder, so it must outlive any event that can still reach
// them.
void installControlEventHandlers(Finder &finder)
{
    AEInstallEventHandler(platform::kStandInEventClass, kListWindowsEventID, [&finder](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        // Raised before use, so the front window is listed as 1, the same count finder.window(1)
        // goes by.
        qint32 index = 0;
        for (const FinderWindow *window : finder.windows())
            AEPutDesc(list, 0, windowRecord({++index, window->properties()}));
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
    AEInstallEventHandler(platform::kStandInEventClass, kAddToolbarItemEventID, [&finder](const AppleEvent &event, AppleEvent &) {
        AEDesc url;
        if (AEGetParamDesc(event, keyDirectObject, typeFileURL, url) != noErr)
            return errAEParamMissed;
        const std::optional<QString> path = targetOfValue(url);
        if (!path)
            return errAEWrongDataType;
        const QFileInfo item(*path);
        // targetOfValue accepts paths of files that do not exist, so this is what keeps a missing
        // item off the toolbar.
        if (!item.exists())
            return fnfErr;
        // The item is stored before the windows reload. When storing fails, the windows are left
        // as they are and the sender gets an error.
        if (!addToolbarItem(item.absoluteFilePath()))
            return errAEEventFailed;
        finder.reloadToolbarItems();
        return noErr;
    });
    AEInstallEventHandler(platform::kStandInEventClass, kListToolbarItemsEventID, [&finder](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        AECreateList(false, list);
        for (const ToolbarItem &item : finder.toolbarItems())
            AEPutDesc(list, 0, toolbarItemRecord(item));
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
    AEInstallEventHandler(platform::kStandInEventClass, kClickToolbarItemEventID, [&finder](const AppleEvent &event, AppleEvent &) {
        const std::optional<QString> name = directText(event);
        if (!name)
            return errAEParamMissed;
        FinderWindow *front = finder.window(1);
        // No open window and no button of that name give the same answer, so the sender cannot
        // tell them apart.
        return front && front->clickToolbarItem(*name) ? noErr : errAENoSuchObject;
    });
}

} // namespace finder
