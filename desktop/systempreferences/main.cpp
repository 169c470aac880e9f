// The System Preferences stand-in ("com.apple.systempreferences"): one
// window that shows its current pane. Scripts set the current pane
// ("core"/"setd" of the property "xpcp" to a pane specifier by name) and
// read it back ("core"/"getd"); "activate" brings the window forward.
#include "desktop/contract/ScriptingSpecifiers.h"
#include "desktop/systempreferences/PreferencePanes.h"
#include "platform/appkit/WindowedApplication.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include <memory>

namespace {

using namespace desktop::contract;
using platform::entryOf;

OSErr failure(AppleEvent &reply, OSErr number, const QString &message)
{
    AEDesc text;
    AECreateDesc(typeUnicodeText, platform::unicodeTextData(message), text);
    AEPutParamDesc(reply, keyErrorString, text);
    return number;
}

// The event must name the current pane, the one property scripts use.
OSErr checkCurrentPaneProperty(const AppleEvent &event)
{
    const std::optional<AEDesc> direct = entryOf(event, keyDirectObject);
    if (!direct)
        return errAEParamMissed;
    const std::optional<DescType> property = applicationPropertyOf(*direct);
    if (!property)
        return errAENotAnObjSpec;
    return *property == pCurrentPane ? noErr : errAENoSuchObject;
}

class SystemPreferencesDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        m_window = std::make_unique<systempreferences::PreferencesWindow>();
        m_window->resize(620, 420);
        m_window->show();
        AEInstallEventHandler(kAECoreSuite, kAESetData, [this](const AppleEvent &event, AppleEvent &reply) {
            if (const OSErr error = checkCurrentPaneProperty(event))
                return error;
            const std::optional<AEDesc> value = entryOf(event, keyAEData);
            if (!value)
                return errAEParamMissed;
            const std::optional<QString> name = paneNameOf(*value);
            if (!name)
                return errAEWrongDataType;
            if (!m_window->setCurrentPane(*name))
                return failure(reply, errAENoSuchObject, QStringLiteral("Can’t get pane \"%1\".").arg(*name));
            return noErr;
        });
        AEInstallEventHandler(kAECoreSuite, kAEGetData, [this](const AppleEvent &event, AppleEvent &reply) {
            if (const OSErr error = checkCurrentPaneProperty(event))
                return error;
            const std::optional<QString> pane = m_window->currentPane();
            // Before any pane was shown there is none: the missing value.
            if (!pane)
                return AEPutParamDesc(reply, keyDirectObject, platform::valueDesc(typeType, cMissingValue));
            return AEPutParamDesc(reply, keyDirectObject, paneSpecifier(*pane));
        });
    }

    bool applicationShouldHandleReopen(bool) override
    {
        m_window->show();
        return true;
    }

    void applicationWillTerminate() override { m_window.reset(); }

private:
    std::unique_ptr<systempreferences::PreferencesWindow> m_window;
};

} // namespace

int main(int argc, char **argv)
{
    SystemPreferencesDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
}
