/*
 * Turns each request of a test into Apple events, sends them to the given Finder and waits for the
 * answer before going on. Commands reduce the outcome to a bool through succeeded, while the
 * listing decodes the reply's records into WindowProperties. Windows are set up with the
 * contract's own event builders.
 */
#include "FinderDriver.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

namespace {

using namespace desktop::contract;

bool succeeded(const AppleEvent &event)
{
    return std::holds_alternative<AppleEvent>(sendAndWait(event));
}

} // namespace

void desktop::contract::PrintTo(const WindowProperties &window, std::ostream *out)
{
    // The four characters are taken from the highest byte down, and the trailing 0 ends the string
    // for the stream.
    const FourCharCode v = window.view;
    const char view[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v), 0};
    *out << "{" << window.target.toStdString() << ", " << view << ", toolbar " << window.toolbarVisible
         << ", sidebar " << window.sidebarWidth << ", bounds " << window.bounds.top << "," << window.bounds.left << ","
         << window.bounds.bottom << "," << window.bounds.right << "}";
}

QList<WindowProperties> finderWindows(const ProcessSerialNumber &finder)
{
    const auto reply = sendAndWait(standInEvent(finder, kListWindowsEventID));
    // Without a reply there is no list, and value_or below turns that into an empty result.
    const std::optional<QList<AEDesc>> records =
        std::holds_alternative<AppleEvent>(reply) ? listOfReply(std::get<AppleEvent>(reply)) : std::nullopt;
    QList<WindowProperties> windows;
    for (const AEDesc &record : records.value_or(QList<AEDesc>())) {
        // A record that does not decode as a window is left out, so the result can be shorter than
        // the Finder's list.
        if (const std::optional<ListedWindow> window = listedWindowOfRecord(record))
            windows.append(window->properties);
    }
    return windows;
}

bool openFinderWindow(const ProcessSerialNumber &finder, const WindowProperties &window)
{
    // The window has to be made first, since the property events name no particular window. The
    // chain stops at the first failure, which leaves the new window open with only the earlier
    // properties written.
    return succeeded(makeWindowEvent(finder))
        && succeeded(setPropertyEvent(finder, pView, viewValue(window.view)))
        && succeeded(setPropertyEvent(finder, pSidebarWidth, sidebarWidthValue(window.sidebarWidth)))
        && succeeded(setPropertyEvent(finder, pToolbarVisible, toolbarVisibleValue(window.toolbarVisible)))
        && succeeded(setPropertyEvent(finder, pBounds, boundsValue(window.bounds)))
        && succeeded(setPropertyEvent(finder, pTarget, targetValue(window.target)));
}

bool addFinderToolbarItem(const ProcessSerialNumber &finder, const QString &path)
{
    AppleEvent event = standInEvent(finder, kAddToolbarItemEventID);
    AEPutParamDesc(event, keyDirectObject, targetValue(path));
    return succeeded(event);
}

bool clickFinderToolbarItem(const ProcessSerialNumber &finder, const QString &name)
{
    AppleEvent event = standInEvent(finder, kClickToolbarItemEventID);
    // The item to click is named by a plain string, unlike the path used to add it.
    AEPutParamDesc(event, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(name)->aeDesc());
    return succeeded(event);
}
