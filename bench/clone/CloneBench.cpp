// The time of one clone by reopen, from the reopen event to the reply that
// Frestle sends once the new window's target is set, against the bare cost of
// the eleven round trips a clone makes: a trivial "getd" to the same Finder.
// Both run in the same go on a private desktop; medians of 50 go to standard
// output as "name value" lines. A third figure, the same eleven events sent
// straight from here, tells Frestle's own share from the Finder's work
// (making a window, listing the folder it shows).
//
// The Finder makes a new window's widgets in one update 30 ms after the
// window (desktop/finder/FinderWindow.cpp); each measured part starts once
// that work of the part before is done, so that no part pays for another's.
//
// usage: bench_clone [--load N]
// With --load, N processes that only spin run throughout, as a busy machine.

#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "desktop/session/PrivateDesktop.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/launch/ApplicationLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 50;
constexpr int kRoundTripsPerClone = 11; // five reads, the make, five writes

double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1e6;
}

// The events of one clone, as Frestle sends them, from this process.
std::vector<AppleEvent> cloneEvents(const ProcessSerialNumber &finder, const QString &folder)
{
    using namespace desktop::contract;
    std::vector<AppleEvent> events;
    for (const DescType property : {pBounds, pTarget, pToolbarVisible, pView, pSidebarWidth})
        events.push_back(getPropertyEvent(finder, property));
    events.push_back(makeWindowEvent(finder));
    const auto set = [&](DescType property, const AEDesc &value) {
        events.push_back(setPropertyEvent(finder, property, value));
    };
    set(pView, viewValue(kIconView));
    set(pSidebarWidth, sidebarWidthValue(180));
    set(pToolbarVisible, toolbarVisibleValue(true));
    set(pBounds, boundsValue({100, 100, 500, 700}));
    set(pTarget, targetValue(folder));
    return events;
}

bool send(const AppleEvent &event)
{
    AppleEvent reply;
    return AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout) == noErr;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_clone: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    int load = 0;
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--load"))
        load = arguments[2].toInt();
    else if (arguments.size() != 1)
        return fail("usage: bench_clone [--load N]");
    std::vector<std::unique_ptr<QProcess>> spinners;
    for (int i = 0; i < load; ++i) {
        spinners.push_back(std::make_unique<QProcess>());
        spinners.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    QTemporaryDir home;
    QString error;
    const auto desktop = desktop::PrivateDesktop::start(home.path(), QStringLiteral("1440x900"), &error);
    if (!desktop)
        return fail(qPrintable(error));
    const std::optional<ProcessSerialNumber> finder = desktop::startFinder(&error);
    if (!finder)
        return fail(qPrintable(error));

    const QString folder = home.path() + QStringLiteral("/Bench");
    QDir().mkpath(folder);
    if (!send(desktop::contract::makeWindowEvent(*finder))
        || !send(desktop::contract::setPropertyEvent(*finder, pTarget, desktop::contract::targetValue(folder))))
        return fail("no Finder window");

    const platform::LaunchOutcome launched = platform::launchApplication(QStringLiteral(FRESTLE_APP));
    const std::optional<ProcessSerialNumber> frestle = launched.application
        ? platform::waitForApplication(launched.application->pid, std::chrono::seconds(10))
        : std::nullopt;
    if (!frestle)
        return fail("Frestle did not start");

    const AppleEvent reopen = platform::eventTo(*frestle, kCoreEventClass, kAEReopenApplication);
    const AppleEvent trivial = platform::eventTo(*finder, kAECoreSuite, kAEGetData);
    // One of each first, so that neither side pays for a first connection.
    send(reopen);
    send(trivial);

    const std::vector<AppleEvent> direct = cloneEvents(*finder, folder);
    // Past the Finder's widget update for a window made just before: its
    // timer has fired, and it serves one event at a time.
    const auto settle = [&] {
        QThread::msleep(45);
        send(trivial);
    };
    std::vector<qint64> clones;
    std::vector<qint64> roundTrips;
    std::vector<qint64> directClones;
    QElapsedTimer clock;
    for (int run = 0; run < kRuns; ++run) {
        settle();
        clock.start();
        if (!send(reopen))
            return fail("the reopen failed");
        clones.push_back(clock.nsecsElapsed());
        settle();

        clock.start();
        for (int trip = 0; trip < kRoundTripsPerClone; ++trip)
            send(trivial);
        roundTrips.push_back(clock.nsecsElapsed());

        settle();
        clock.start();
        for (const AppleEvent &event : direct)
            send(event);
        directClones.push_back(clock.nsecsElapsed());
    }

    const double clone = medianMs(clones);
    const double bare = medianMs(roundTrips);
    std::printf("clone_by_reopen_median_ms %.3f\n", clone);
    std::printf("eleven_round_trips_median_ms %.3f\n", bare);
    std::printf("same_eleven_events_sent_directly_median_ms %.3f\n", medianMs(directClones));
    std::printf("ratio %.2f (goal at most 1.15)\n", clone / bare);
    std::printf("load_processes %d\n", load);
    for (const std::unique_ptr<QProcess> &spinner : spinners)
        spinner->kill();
    return 0;
}
