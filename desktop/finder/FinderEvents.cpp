#include "desktop/finder/FinderEvents.h"

#include "desktop/DescriptorValues.h"
#include "desktop/finder/Finder.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/files/Aliases.h"
#include "platform/files/FileManagerErrors.h"

#include <QFileInfo>
#include <QUrl>

namespace finder {

namespace {

constexpr AEEventClass kAECoreSuite = fourCharCode("core");
constexpr AEEventID kAECreateElement = fourCharCode("crel");
constexpr AEEventID kAEGetData = fourCharCode("getd");
constexpr AEEventID kAESetData = fourCharCode("setd");
constexpr AEEventClass kAEFinderSuite = fourCharCode("fndr");
constexpr AEEventID kAEUpdate = fourCharCode("fupd");

constexpr AEKeyword keyAEObjectClass = fourCharCode("kocl");
constexpr AEKeyword keyAEData = fourCharCode("data");
constexpr AEKeyword keyAEKeyForm = fourCharCode("form");
constexpr AEKeyword keyAEDesiredClass = fourCharCode("want");
constexpr AEKeyword keyAEKeyData = fourCharCode("seld");
constexpr AEKeyword keyAEContainer = fourCharCode("from");

constexpr FourCharCode formAbsolutePosition = fourCharCode("indx");
constexpr FourCharCode formPropertyID = fourCharCode("prop");
constexpr DescType cProperty = fourCharCode("prop");
constexpr DescType cFinderWindow = fourCharCode("brow");

constexpr FourCharCode pView = fourCharCode("pvew");
constexpr FourCharCode pToolbarVisible = fourCharCode("tbvi");
constexpr FourCharCode pSidebarWidth = fourCharCode("sbwi");
constexpr FourCharCode pBounds = fourCharCode("pbnd");
constexpr FourCharCode pTarget = fourCharCode("fvtg");

constexpr DescType typeQDRectangle = fourCharCode("qdrt");
constexpr DescType typeAlias = fourCharCode("alis");

constexpr OSErr errAENotAnObjSpec = -1727;
constexpr OSErr errAECantHandleClass = -10010;

using desktop::scalarOf;
using desktop::valueDesc;
using desktop::entryOf;

// The window an index specifier names: {form indx, want brow, seld N, from null}.
OSErr windowOf(Finder &finder, const AEDesc &specifier, FinderWindow *&window)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    const std::optional<AEDesc> form = entryOf(specifier, keyAEKeyForm);
    const std::optional<AEDesc> want = entryOf(specifier, keyAEDesiredClass);
    const std::optional<AEDesc> index = entryOf(specifier, keyAEKeyData);
    const std::optional<AEDesc> from = entryOf(specifier, keyAEContainer);
    if (!form || !want || !index || !from || scalarOf<FourCharCode>(*form, typeEnumerated) != formAbsolutePosition
        || from->descriptorType != typeNull)
        return errAENotAnObjSpec;
    if (scalarOf<DescType>(*want, typeType) != cFinderWindow)
        return errAECantHandleClass;
    const std::optional<qint32> n = scalarOf<qint32>(*index, typeSInt32);
    if (!n)
        return errAENotAnObjSpec;
    window = finder.window(*n);
    return window ? noErr : errAENoSuchObject;
}

// The window and property a property specifier names:
// {form prop, want prop, seld type P, from <window specifier>}.
OSErr propertyOf(Finder &finder, const AppleEvent &event, FinderWindow *&window, FourCharCode &property)
{
    const std::optional<AEDesc> specifier = entryOf(event, keyDirectObject);
    if (!specifier || specifier->descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    const std::optional<AEDesc> form = entryOf(*specifier, keyAEKeyForm);
    const std::optional<AEDesc> want = entryOf(*specifier, keyAEDesiredClass);
    const std::optional<AEDesc> seld = entryOf(*specifier, keyAEKeyData);
    const std::optional<AEDesc> from = entryOf(*specifier, keyAEContainer);
    if (!form || !want || !seld || !from || scalarOf<FourCharCode>(*form, typeEnumerated) != formPropertyID
        || scalarOf<DescType>(*want, typeType) != cProperty)
        return errAENotAnObjSpec;
    const std::optional<FourCharCode> code = scalarOf<FourCharCode>(*seld, typeType);
    if (!code)
        return errAENotAnObjSpec;
    property = *code;
    return windowOf(finder, *from, window);
}

OSErr aliasOf(const QString &folder, AEDesc &result)
{
    FSRef ref;
    AliasHandle alias;
    if (const OSStatus error = FSPathMakeRef(folder, ref))
        return OSErr(error);
    if (const OSErr error = FSNewAlias(ref, alias))
        return error;
    return AECreateDesc(typeAlias, QByteArrayView(alias.data(), GetHandleSize(alias)), result);
}

} // namespace

OSErr windowProperty(const FinderWindow &window, FourCharCode property, AEDesc &result)
{
    const FinderWindowState &state = window.state();
    switch (property) {
    case pView:
        result = valueDesc(typeEnumerated, state.view);
        return noErr;
    case pToolbarVisible:
        result = valueDesc(typeBoolean, quint8(state.toolbarVisible));
        return noErr;
    case pSidebarWidth:
        result = valueDesc(typeSInt32, state.sidebarWidth);
        return noErr;
    case pBounds:
        result = valueDesc(typeQDRectangle, state.bounds);
        return noErr;
    case pTarget:
        return aliasOf(state.target, result);
    }
    return errAECantHandleClass;
}

namespace {

OSErr setProperty(FinderWindow &window, FourCharCode property, const AEDesc &value)
{
    switch (property) {
    case pView: {
        const std::optional<FourCharCode> view = scalarOf<FourCharCode>(value, typeEnumerated);
        if (!view || !isFinderView(*view))
            return errAEWrongDataType;
        window.setView(*view);
        return noErr;
    }
    case pToolbarVisible: {
        // A number (0 or not) or a boolean.
        std::optional<bool> visible;
        if (const std::optional<qint32> number = scalarOf<qint32>(value, typeSInt32))
            visible = *number != 0;
        else if (const std::optional<quint8> flag = scalarOf<quint8>(value, typeBoolean))
            visible = *flag != 0;
        if (!visible)
            return errAEWrongDataType;
        window.setToolbarVisible(*visible);
        return noErr;
    }
    case pSidebarWidth: {
        const std::optional<qint32> width = scalarOf<qint32>(value, typeSInt32);
        if (!width || *width < 0)
            return errAEWrongDataType;
        window.setSidebarWidth(*width);
        return noErr;
    }
    case pBounds: {
        const std::optional<QDRect> bounds = scalarOf<QDRect>(value, typeQDRectangle);
        if (!bounds || bounds->bottom <= bounds->top || bounds->right <= bounds->left)
            return errAEWrongDataType;
        window.setBounds(*bounds);
        return noErr;
    }
    case pTarget: {
        const auto *bytes = std::get_if<QByteArray>(&value.content);
        if (value.descriptorType != typeFileURL || !bytes)
            return errAEWrongDataType;
        const QUrl url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
        const QFileInfo folder(url.toLocalFile());
        if (!url.isLocalFile() || !folder.isDir())
            return fnfErr;
        window.setTarget(folder.canonicalFilePath());
        return noErr;
    }
    }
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
        return finder.makeWindow() ? noErr : errAEEventFailed;
    });
    AEInstallEventHandler(kAECoreSuite, kAEGetData, [&finder](const AppleEvent &event, AppleEvent &reply) {
        FinderWindow *window = nullptr;
        FourCharCode property = 0;
        if (const OSErr error = propertyOf(finder, event, window, property))
            return error;
        AEDesc value;
        if (const OSErr error = windowProperty(*window, property, value))
            return error;
        return AEPutParamDesc(reply, keyDirectObject, value);
    });
    AEInstallEventHandler(kAECoreSuite, kAESetData, [&finder](const AppleEvent &event, AppleEvent &) {
        FinderWindow *window = nullptr;
        FourCharCode property = 0;
        if (const OSErr error = propertyOf(finder, event, window, property))
            return error;
        const std::optional<AEDesc> value = entryOf(event, keyAEData);
        if (!value)
            return errAEParamMissed;
        return setProperty(*window, property, *value);
    });
    // The update event tells the Finder that an item changed; the windows
    // read their folders whenever they show them, so there is nothing to do.
    AEInstallEventHandler(kAEFinderSuite, kAEUpdate, [](const AppleEvent &, AppleEvent &) { return noErr; });
}

} // namespace finder
