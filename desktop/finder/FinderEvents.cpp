/*
 * Turns the Finder's Apple events into calls on Finder and FinderWindow, and their outcomes into
 * error codes. Reading and writing a property share one path: propertyOf resolves the direct
 * object to a window and a property code, then windowProperty builds the reply or setProperty
 * applies the new value. Setters change the window's state at once and leave its widgets for
 * later, so a read that follows a write sees the new value. The handlers hold the Finder by
 * reference, so it must outlive them.
 */
#include "desktop/finder/FinderEvents.h"

#include "desktop/contract/WindowProperties.h"
#include "desktop/contract/WindowSpecifiers.h"
#include "desktop/finder/Finder.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/files/Aliases.h"
#include "platform/files/FileManagerErrors.h"

#include <QFileInfo>

namespace finder {

namespace {

using namespace desktop::contract;
using platform::entryOf;
using platform::scalarOf;

// The window and property the event's direct object names.
OSErr propertyOf(Finder &finder, const AppleEvent &event, FinderWindow *&window, DescType &property)
{
    // The outputs are fit for use only after noErr: an index with no window behind it leaves
    // window null. The index counts from the front at the moment of the event, so the same
    // specifier can name another window once the order changes.
    const std::optional<AEDesc> specifier = entryOf(event, keyDirectObject);
    if (!specifier)
        return errAENotAnObjSpec;
    PropertyReference reference;
    if (const OSErr error = readPropertySpecifier(*specifier, reference))
        return error;
    window = finder.window(reference.windowIndex);
    property = reference.property;
    return window ? noErr : errAENoSuchObject;
}

OSErr aliasOf(const QString &folder, AEDesc &result)
{
    FSRef ref;
    AliasHandle alias;
    // The path becomes an FSRef, then an alias, whose bytes fill the descriptor. A failure in
    // either of the first two steps returns before result is written.
    if (const OSStatus error = FSPathMakeRef(folder, ref))
        return OSErr(error);
    if (const OSErr error = FSNewAlias(ref, alias))
        return error;
    return AECreateDesc(typeAlias, QByteArrayView(alias.data(), GetHandleSize(alias)), result);
}

OSErr windowProperty(const FinderWindow &window, DescType property, AEDesc &result)
{
    if (property == pTarget)
        return aliasOf(window.properties().target, result);
    if (property == pName) {
        // The folder's name, as the title shows it; the root folder has none.
        const QString target = window.properties().target;
        const QString name = QFileInfo(target).fileName();
        // For /Users/Shared the reply is "Shared"; for / the file name is empty, so the path
        // itself is sent.
        result = NSAppleEventDescriptor::descriptorWithString(name.isEmpty() ? target : name)->aeDesc();
        return noErr;
    }
    std::optional<AEDesc> value = propertyReplyDesc(window.properties(), property);
    // Target and name are answered above because they are derived from the path; a property that
    // yields no value here is reported as unsupported.
    if (!value)
        return errAECantHandleClass;
    result = std::move(*value);
    return noErr;
}

OSErr setProperty(Finder &finder, FinderWindow &window, DescType property, const AEDesc &value)
{
    // Each case converts the value before touching the window, so a value of the wrong type leaves
    // the window as it was.
    switch (property) {
    case pView:
        if (const std::optional<FourCharCode> view = viewOfValue(value)) {
            window.setView(*view);
            return noErr;
        }
        return errAEWrongDataType;
    case pToolbarVisible:
        if (const std::optional<bool> visible = toolbarVisibleOfValue(value)) {
            window.setToolbarVisible(*visible);
            return noErr;
        }
        return errAEWrongDataType;
    case pSidebarWidth:
        if (const std::optional<qint32> width = sidebarWidthOfValue(value)) {
            window.setSidebarWidth(*width);
            return noErr;
        }
        return errAEWrongDataType;
    case pBounds:
        if (const std::optional<QDRect> bounds = boundsOfValue(value)) {
            // Cut down first, since allowsBounds expects bounds already within a window's largest
            // size. An oversized request is thus judged by the size the window would really get.
            const QDRect bounded = desktop::contract::boundedWindowBounds(*bounds);
            // The window is passed along so that its present area is not counted on top of the new
            // one.
            if (!finder.allowsBounds(&window, bounded))
                return memFullErr;
            window.setBounds(bounded);
            return noErr;
        }
        return errAEWrongDataType;
    case pTarget: {
        // A folder whose name is not UTF-8 cannot be named by any text, so
        // no window can show it: say that, rather than that it is missing.
        if (namesNonUtf8Path(value))
            return bdNamErr;
        const std::optional<QString> path = targetOfValue(value);
        if (!path)
            return errAEWrongDataType;
        const QFileInfo folder(*path);
        // A missing path and a path to a plain file get the same error.
        if (!folder.isDir())
            return fnfErr;
        // Stored with links resolved, so that windowOnFolder, which compares text, finds the
        // window however the sender spelled the path.
        window.setTarget(folder.canonicalFilePath());
        return noErr;
    }
    }
    // The name ends up here too: it can be read but not set, as it follows from the target.
    return errAECantHandleClass;
}

} // namespace

void installFinderEventHandlers(Finder &finder)
{
    AEInstallEventHandler(kAECoreSuite, kAECreateElement, [&finder](const AppleEvent &event, AppleEvent &) {
        const std::optional<AEDesc> objectClass = entryOf(event, keyAEObjectClass);
        if (!objectClass)
            return errAEParamMissed;
        if (scalarOf<DescType>(*objectClass, typeType) != cFinderWindow)
            return errAECantHandleClass;
        // One error covers both limits, the number of windows and their total area. The reply
        // carries no reference to the new window, but it is in front, so index 1 names it.
        return finder.makeWindow() ? noErr : memFullErr;
    });
    AEInstallEventHandler(kAECoreSuite, kAECountElements, [&finder](const AppleEvent &event, AppleEvent &reply) {
        const std::optional<AEDesc> objectClass = entryOf(event, keyAEObjectClass);
        if (!objectClass)
            return errAEParamMissed;
        if (scalarOf<DescType>(*objectClass, typeType) != cFinderWindow)
            return errAECantHandleClass;
        // Taken from windows(), so windows closed since the last event are not counted.
        return AEPutParamDesc(reply, keyDirectObject, platform::valueDesc(typeSInt32, qint32(finder.windows().size())));
    });
    AEInstallEventHandler(kAECoreSuite, kAEGetData, [&finder](const AppleEvent &event, AppleEvent &reply) {
        FinderWindow *window = nullptr;
        DescType property = 0;
        if (const OSErr error = propertyOf(finder, event, window, property))
            return error;
        AEDesc value;
        if (const OSErr error = windowProperty(*window, property, value))
            return error;
        return AEPutParamDesc(reply, keyDirectObject, value);
    });
    AEInstallEventHandler(kAECoreSuite, kAESetData, [&finder](const AppleEvent &event, AppleEvent &) {
        FinderWindow *window = nullptr;
        DescType property = 0;
        if (const OSErr error = propertyOf(finder, event, window, property))
            return error;
        // Looked up after the specifier is resolved, so an event with both a bad specifier and no
        // value reports the specifier.
        const std::optional<AEDesc> value = entryOf(event, keyAEData);
        if (!value)
            return errAEParamMissed;
        return setProperty(finder, *window, property, *value);
    });
    // The update event tells the Finder that an item changed; the windows
    // read their folders whenever they show them, so there is nothing to do.
    AEInstallEventHandler(kAEFinderSuite, kAEUpdate, [](const AppleEvent &, AppleEvent &) { return noErr; });
}

} // namespace finder
