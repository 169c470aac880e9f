/*
 * Builds the notion of running applications, and of one in front, out of names on the desktop bus.
 * An application claims the front first and then registers a name that spells its serial number;
 * reading the bus's name list backwards gives the running applications, sorted by connection. A
 * walk over them steps through a short-lived copy of that list, held in a static together with the
 * last step given. The announced flag and that copy have no lock, so calls must not overlap
 * between threads.
 */
#include "platform/bus/ApplicationRegistry.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace {

bool announced = false;

bool isBackgroundOnly()
{
    // Read once and kept for the life of the process. No bundle, no such key and a value without a
    // boolean reading all count as false.
    static const bool backgroundOnly = [] {
        const std::shared_ptr<NSBundle> bundle = NSBundle::mainBundle();
        const platform::PlistRef value =
            bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("LSBackgroundOnly")) : nullptr;
        return value && value->asBool().value_or(false);
    }();
    return backgroundOnly;
}

QString applicationName(const ProcessSerialNumber &psn)
{
    // Serial number {1, 42}, the connection ":1.42", gives the prefix followed by "U1_42". The
    // letter is there because an element of such a bus name may not start with a digit, the
    // underscore because a dot would begin a new element.
    return platform::kApplicationNamePrefix
        + QStringLiteral("U%1_%2").arg(psn.highLongOfPSN).arg(psn.lowLongOfPSN);
}

std::optional<ProcessSerialNumber> serialNumberOfApplicationName(const QString &name)
{
    if (!name.startsWith(platform::kApplicationNamePrefix + u'U'))
        return std::nullopt;
    // The extra 1 skips the letter: "U1_42" becomes "1.42", and with the colon ":1.42", the form
    // the bus itself uses.
    QString uniqueName = name.mid(platform::kApplicationNamePrefix.size() + 1);
    uniqueName.replace(u'_', u'.');
    return platform::serialNumberOfBusName(u':' + uniqueName);
}

// The name list one walk steps through.
struct WalkSnapshot {
    quint64 busGeneration = 0;
    QList<ProcessSerialNumber> applications;
    // Empty at the end of a walk. A call that passes any other serial number than this one reads
    // the list afresh.
    std::optional<ProcessSerialNumber> lastGiven;
    // Started when the list is read and not restarted by a step, so the limit bounds the age of
    // the copy as a whole.
    QElapsedTimer taken;
};

// A walk that pauses longer than this between steps reads the list again.
constexpr std::chrono::milliseconds kSnapshotLife(500);

// Needs the list sorted by connectionOrder(), since the first match is taken for the nearest. With
// {1,5}, {1,9} and {1,12} in the list, {1,7} leads to {1,9}, and {1,12} leads to nothing.
std::optional<ProcessSerialNumber> firstAfter(const QList<ProcessSerialNumber> &applications,
                                              const ProcessSerialNumber &after)
{
    const bool fromStart = after == ProcessSerialNumber{kNoProcess, kNoProcess};
    // The first one connected after the given one, which need not run any more.
    const auto next = std::find_if(applications.cbegin(), applications.cend(), [&](const ProcessSerialNumber &a) {
        return fromStart || platform::connectionOrder(a, after) > 0;
    });
    if (next == applications.cend())
        return std::nullopt;
    return *next;
}

} // namespace

namespace platform {

bool announceApplication()
{
    QDBusConnection bus = desktopBus();
    const std::optional<ProcessSerialNumber> own = currentSerialNumber();
    if (!own) {
        NSLog("Could not announce the application: no desktop bus");
        return false;
    }
    // In front before anyone can see it: a launcher that waits for the
    // application to appear then finds it in front.
    if (!claimFront())
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        applicationName(*own), QDBusConnectionInterface::DontQueueService);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        NSLogLine(QStringLiteral("Could not announce the application: ") + reply.error().message());
        return false;
    }
    announced = true;
    return true;
}

bool isAnnouncedApplication()
{
    return announced;
}

std::optional<QList<ProcessSerialNumber>> runningApplications()
{
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return std::nullopt;
    QList<ProcessSerialNumber> applications;
    for (const QString &name : names.value()) {
        // The bus lists unique names and other services too; they yield no serial number and drop
        // out here.
        if (const std::optional<ProcessSerialNumber> psn = serialNumberOfApplicationName(name))
            applications.append(*psn);
    }
    std::sort(applications.begin(), applications.end(),
              [](const ProcessSerialNumber &a, const ProcessSerialNumber &b) { return connectionOrder(a, b) < 0; });
    return applications;
}

std::optional<ProcessSerialNumber> nextRunningApplication(const ProcessSerialNumber &after, bool *busAvailable)
{
    static WalkSnapshot snapshot;
    if (busAvailable)
        *busAvailable = true;
    const quint64 generation = desktopBusGeneration();
    const bool continuing = after != ProcessSerialNumber{kNoProcess, kNoProcess}
        && snapshot.busGeneration == generation && snapshot.lastGiven == after && snapshot.taken.isValid()
        && !snapshot.taken.hasExpired(kSnapshotLife.count());
    if (continuing) {
        if (const std::optional<ProcessSerialNumber> next = firstAfter(snapshot.applications, after)) {
            snapshot.lastGiven = next;
            return next;
        }
    }
    std::optional<QList<ProcessSerialNumber>> applications = runningApplications();
    // Cleared before the result is looked at, so that a failed reading leaves no step from which a
    // later call could continue in the old copy.
    snapshot.lastGiven.reset();
    if (!applications) {
        snapshot.taken.invalidate();
        if (busAvailable)
            *busAvailable = false;
        return std::nullopt;
    }
    snapshot.busGeneration = generation;
    snapshot.applications = std::move(*applications);
    snapshot.taken.start();
    snapshot.lastGiven = firstAfter(snapshot.applications, after);
    return snapshot.lastGiven;
}

bool claimFront()
{
    if (isBackgroundOnly())
        return true;
    // Not QDBusConnectionInterface::registerService: it always asks not to be
    // queued, and the queue is what brings the previous front back.
    constexpr uint allowReplacement = 0x1;
    // With both flags, 3 in all, the claim takes the name from its present owner, who moves into
    // the queue, and lets the next claimer do the same.
    constexpr uint replaceExisting = 0x2;
    constexpr uint primaryOwner = 1;
    constexpr uint alreadyOwner = 4;
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return false;
    const QDBusReply<uint> reply = bus.interface()->call(QStringLiteral("RequestName"), kFrontProcessName,
                                                         allowReplacement | replaceExisting);
    // Being the owner already is a success, so the front application may claim again. A place in
    // the queue is not: the name is then still another's.
    if (!reply.isValid() || (reply.value() != primaryOwner && reply.value() != alreadyOwner)) {
        NSLogLine(QStringLiteral("Could not come to the front: ") + reply.error().message());
        return false;
    }
    return true;
}

std::optional<ProcessSerialNumber> frontApplication()
{
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return std::nullopt;
    // The answer is the owner's unique name, such as ":1.42". While nobody owns the name the bus
    // answers with an error, which gives nothing.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(kFrontProcessName);
    if (!owner.isValid())
        return std::nullopt;
    return serialNumberOfBusName(owner.value());
}

} // namespace platform
