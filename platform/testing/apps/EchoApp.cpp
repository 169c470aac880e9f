// Echo: a small application for tests and benchmarks of the event transport.
// It answers "test"/"echo" with its direct object, "test"/"reop" with the
// number of reopen events it saw, and "test"/"laun" by launching the bundle
// whose path is the direct object (as a new copy) and answering its pid. It
// keeps the documents it is asked to open and answers them to "test"/"docs". For
// comparison it also exports a bare echo method (BareEcho.h).
#include "BareEcho.h"
#include "EchoEvents.h"

#ifdef ECHO_WITH_WINDOWS
#include "platform/appkit/WindowedApplication.h"
#else
#include "platform/application/NSApplication.h"
#endif

#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/bus/DesktopBus.h"

namespace {

class EchoDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        AEInstallEventHandler(kEchoEventClass, kEchoEventID, [](const AppleEvent &event, AppleEvent &reply) {
            AEDesc direct;
            if (const OSErr error = AEGetParamDesc(event, keyDirectObject, typeWildCard, direct))
                return error;
            return AEPutParamDesc(reply, keyDirectObject, direct);
        });
        AEInstallEventHandler(kEchoEventClass, kReopenCountEventID, [this](const AppleEvent &, AppleEvent &reply) {
            return AEPutParamDesc(reply, keyDirectObject, platform::valueDesc(typeSInt32, m_reopens));
        });
        AEInstallEventHandler(kEchoEventClass, kLaunchEventID, [](const AppleEvent &event, AppleEvent &reply) {
            AEDesc path;
            if (const OSErr error = AEGetParamDesc(event, keyDirectObject, typeChar, path))
                return error;
            const platform::LaunchOutcome launched = platform::launchApplication(
                QString::fromUtf8(std::get<QByteArray>(path.content)), platform::LaunchInstance::New);
            if (!launched.application)
                return OSErr(-1);
            return AEPutParamDesc(reply, keyDirectObject, platform::valueDesc(typeSInt32, qint32(launched.application->pid)));
        });
        AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, [this](const AppleEvent &event, AppleEvent &) {
            AEDesc documents;
            if (const OSErr error = AEGetParamDesc(event, keyDirectObject, typeAEList, documents))
                return error;
            qsizetype count = 0;
            AECountItems(documents, count);
            for (qsizetype index = 1; index <= count; ++index) {
                AEDesc document;
                AEGetNthDesc(documents, index, nullptr, document);
                AEPutDesc(m_documents, 0, document);
            }
            return noErr;
        });
        AEInstallEventHandler(kEchoEventClass, kOpenedDocumentsEventID, [this](const AppleEvent &, AppleEvent &reply) {
            return AEPutParamDesc(reply, keyDirectObject, m_documents);
        });
        if (!platform::desktopBus().registerObject(kBareEchoPath, &m_bareEcho, QDBusConnection::ExportAllSlots))
            qFatal("Could not export the bare echo");
    }

    bool applicationShouldHandleReopen(bool) override
    {
        ++m_reopens;
        return true;
    }

private:
    qint32 m_reopens = 0;
    AEDescList m_documents{typeAEList, platform::AEItems()};
    BareEcho m_bareEcho;
};

} // namespace

int main(int argc, char **argv)
{
    EchoDelegate delegate;
#ifdef ECHO_WITH_WINDOWS
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
#else
    return NSApplicationMain(argc, argv, &delegate);
#endif
}
