// The time of one clone by reopen, from the reopen event to the reply that
// Frestle sends once the new window's target is set, against the bare cost of
// the eleven round trips a clone makes: a trivial "getd" to the same Finder.
// Both run in the same go on a private desktop, interleaved; their medians go
// to standard output as "name value" lines. A third figure, the same eleven
// events sent from here by the bus, tells Frestle's own share from the
// Finder's work (making a window, listing the folder it shows).
//
// The Finder makes a new window's widgets in one update 30 ms after the
// window (desktop/finder/FinderWindow.cpp); each measured part starts once
// that work of the part before is done, so that no part pays for another's.
//
// Frestle sends its Finder events over a direct connection once it knows the
// Finder; two more figures tell what such a connection costs: eleven bare
// calls of the same event to the Finder over a direct connection of this
// process's own, and eleven round trips of the same bytes over a bare Unix
// socket pair to a child process that echoes them, the floor of any
// transport between two processes.
//
// usage: bench_clone [--runs N] [--load N]
// --runs: clones (and of each yardstick) to take the median of, 50 unless
// given. --load: N processes that only spin run throughout, as a busy machine.

#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "desktop/session/PrivateDesktop.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/launch/ApplicationLaunch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

// A child that sends back whatever comes on its end of a socket pair.
struct SocketEcho {
    int socket = -1;
    pid_t child = -1;

    bool start()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        child = ::fork();
        if (child == 0) { // only what is safe after a fork
            ::close(pair[0]);
            char buffer[4096];
            for (;;) {
                const ssize_t length = ::read(pair[1], buffer, sizeof buffer);
                if (length <= 0 || ::write(pair[1], buffer, size_t(length)) != length)
                    ::_exit(0);
            }
        }
        ::close(pair[1]);
        socket = pair[0];
        return child > 0;
    }
    bool roundTrip(const QByteArray &bytes) const
    {
        char buffer[4096];
        return ::write(socket, bytes.constData(), size_t(bytes.size())) == bytes.size()
            && ::read(socket, buffer, sizeof buffer) == bytes.size();
    }
    ~SocketEcho()
    {
        if (socket >= 0)
            ::close(socket);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
};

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
    int runs = 50;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const int value = i + 1 < arguments.size() ? arguments[i + 1].toInt() : -1;
        if (arguments[i] == QLatin1String("--load") && value >= 0)
            load = value;
        else if (arguments[i] == QLatin1String("--runs") && value > 0)
            runs = value;
        else
            return fail("usage: bench_clone [--runs N] [--load N]");
    }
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
    // A direct connection of this process's own to the Finder, and a socket
    // pair, for the two yardsticks.
    QDBusConnection bus = platform::desktopBus();
    const QString finderName = platform::busNameOfSerialNumber(*finder);
    const QDBusReply<QString> address = bus.call(QDBusMessage::createMethodCall(
        finderName, platform::kAppleEventsObjectPath, platform::kAppleEventsInterface, QStringLiteral("DirectAddress")));
    // A Finder that offers none (an older build's) leaves that figure out.
    QDBusConnection peer = address.isValid() && !address.value().isEmpty()
        ? QDBusConnection::connectToPeer(address.value(), QStringLiteral("bench-direct"))
        : QDBusConnection(QStringLiteral("bench-direct"));
    QByteArray trivialBytes;
    AEFlattenDesc(trivial, trivialBytes);
    QDBusMessage directCall = QDBusMessage::createMethodCall(QString(), platform::kAppleEventsObjectPath,
                                                             platform::kAppleEventsInterface, QStringLiteral("Handle"));
    directCall << trivialBytes;
    SocketEcho echo;
    if (!echo.start())
        return fail("no socket pair");

    std::vector<qint64> clones;
    std::vector<qint64> roundTrips;
    std::vector<qint64> directClones;
    std::vector<qint64> directTrips;
    std::vector<qint64> socketTrips;
    QElapsedTimer clock;
    for (int run = 0; run < runs; ++run) {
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

        if (peer.isConnected()) {
            settle();
            clock.start();
            for (int trip = 0; trip < kRoundTripsPerClone; ++trip)
                peer.call(directCall);
            directTrips.push_back(clock.nsecsElapsed());
        }

        QThread::msleep(45);
        clock.start();
        for (int trip = 0; trip < kRoundTripsPerClone; ++trip)
            echo.roundTrip(trivialBytes);
        socketTrips.push_back(clock.nsecsElapsed());
    }

    const double clone = medianMs(clones);
    const double bare = medianMs(roundTrips);
    std::printf("clone_by_reopen_median_ms %.3f\n", clone);
    std::printf("eleven_round_trips_median_ms %.3f\n", bare);
    std::printf("same_eleven_events_sent_from_here_median_ms %.3f\n", medianMs(directClones));
    if (!directTrips.empty())
        std::printf("eleven_round_trips_on_a_direct_connection_median_ms %.3f\n", medianMs(directTrips));
    std::printf("eleven_round_trips_on_a_bare_unix_socket_median_ms %.3f\n", medianMs(socketTrips));
    std::printf("ratio %.2f (goal at most 1.15)\n", clone / bare);
    std::printf("runs %d\nload_processes %d\n", runs, load);
    for (const std::unique_ptr<QProcess> &spinner : spinners)
        spinner->kill();
    return 0;
}
