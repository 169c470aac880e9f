// The time of one clone by reopen, from the reopen event to the reply that
// Frestle sends once the new window's target is set, against the bare cost of
// the eleven round trips a clone makes: a trivial "getd" to the same Finder.
// Both run in the same go on a private desktop; medians of 50 go to standard
// output as "name value" lines. A third figure, the same eleven events sent
// straight from here, tells Frestle's own share from the Finder's work
// (making a window, listing the folder it shows).

#include "desktop/FinderMessages.h"
#include "desktop/PrivateDesktop.h"
#include "desktop/testing/TestEvents.h"
#include "platform/appleevents/AESend.h"
#include "platform/processes/ApplicationLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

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
    using desktop::valueDesc;
    std::vector<AppleEvent> events;
    for (const FourCharCode property : {fourCharCode("pbnd"), fourCharCode("fvtg"), fourCharCode("tbvi"),
                                        fourCharCode("pvew"), fourCharCode("sbwi")})
        events.push_back(desktop::getFrontWindowPropertyEvent(finder, property));
    events.push_back(desktop::makeFinderWindowEvent(finder));
    const auto set = [&](FourCharCode property, const AEDesc &value) {
        events.push_back(desktop::setFrontWindowPropertyEvent(finder, property, value));
    };
    set(fourCharCode("pvew"), valueDesc(typeEnumerated, fourCharCode("icnv")));
    set(fourCharCode("sbwi"), valueDesc(typeSInt32, qint32(180)));
    set(fourCharCode("tbvi"), valueDesc(typeSInt32, qint32(1)));
    const QDRect bounds{100, 100, 500, 700};
    set(fourCharCode("pbnd"), valueDesc(fourCharCode("qdrt"), bounds));
    set(fourCharCode("fvtg"), desktop::fileURLDesc(folder));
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
    QTemporaryDir home;
    const auto desktop = desktop::PrivateDesktop::start(home.path(), QStringLiteral("1440x900"));
    if (!desktop)
        return fail("no private desktop");
    const std::optional<ProcessSerialNumber> finder = desktop->startFinder();
    if (!finder)
        return fail("no Finder");

    const QString folder = home.path() + QStringLiteral("/Bench");
    QDir().mkpath(folder);
    if (!send(desktop::makeFinderWindowEvent(*finder))
        || !send(desktop::setFrontWindowPropertyEvent(*finder, fourCharCode("fvtg"), desktop::fileURLDesc(folder))))
        return fail("no Finder window");

    const auto launched = platform::launchApplication(QStringLiteral(FRESTLE_APP));
    const std::optional<ProcessSerialNumber> frestle =
        launched ? platform::waitForApplication(launched->pid, std::chrono::seconds(10)) : std::nullopt;
    if (!frestle)
        return fail("Frestle did not start");

    const AppleEvent reopen = desktop::testing::eventTo(*frestle, fourCharCode("aevt"), fourCharCode("rapp"));
    const AppleEvent trivial = desktop::testing::eventTo(*finder, fourCharCode("core"), fourCharCode("getd"));
    // One of each first, so that neither side pays for a first connection.
    send(reopen);
    send(trivial);

    const std::vector<AppleEvent> direct = cloneEvents(*finder, folder);
    std::vector<qint64> clones;
    std::vector<qint64> roundTrips;
    std::vector<qint64> directClones;
    QElapsedTimer clock;
    for (int run = 0; run < kRuns; ++run) {
        clock.start();
        if (!send(reopen))
            return fail("the reopen failed");
        clones.push_back(clock.nsecsElapsed());

        clock.start();
        for (int trip = 0; trip < kRoundTripsPerClone; ++trip)
            send(trivial);
        roundTrips.push_back(clock.nsecsElapsed());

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
    std::printf("ratio %.2f (goal at most 1.5)\n", clone / bare);
    return 0;
}
