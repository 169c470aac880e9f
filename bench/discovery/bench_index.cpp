// The metadata service's index on one tree (bench/discovery/gen_tree.py),
// against the obvious alternatives run in the same go, whole processes,
// medians of alternating runs:
//
//  - making the index (the service from its start until its index first
//    answers, watches and all) against the full walk of the metadata query
//    (bench_discovery without a service); a restart that checks the saved
//    index against making it; and `mdindex --build` (make, save, end);
//  - the metadata query answered by the running service (bench_discovery)
//    against GNU find on the same tree;
//  - the time from making, renaming or deleting a copy of Frestle.app to the
//    first new query that sees it (in this process);
//  - the service's memory, beyond that of a service with an empty index.
//
// usage: bench_index TREE [RUNS] [WATCH_LIMIT]
// Everything runs on a private bus with a home of its own; figures go to
// standard output as "name value" lines. The results must be exactly the
// bundles the tree's manifest planted; a benchmark only reports otherwise.

#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kDiscovery = QStringLiteral(BENCH_DISCOVERY_PROGRAM);
const QString kService = QStringLiteral(METADATA_SERVICE_PROGRAM);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Run {
    double seconds = 0;
    QByteArray output;
    QByteArray errors;
    int status = -1;
};

Run runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    Run run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QSet<QString> lines(const QByteArray &output)
{
    QSet<QString> set;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            set.insert(QString::fromUtf8(line));
    }
    return set;
}

QString figure(const QByteArray &output, const char *name)
{
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(QByteArray(name) + ' '))
            return QString::fromUtf8(line.mid(qstrlen(name) + 1));
    }
    return {};
}

qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One answer of the service, or nothing while it cannot answer.
std::optional<QSet<QString>> askService(const QString &tree)
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::kMetadataIndexService, platform::kMetadataIndexPath,
                                                       QStringLiteral("org.frestle.MetadataIndex"),
                                                       QStringLiteral("Search"));
    call << QVariant::fromValue(QByteArrayList{"Frestle.app"}) << QStringList{QStringLiteral("Application")}
         << QVariant::fromValue(QByteArrayList{QFile::encodeName(tree)}) << uint(0);
    const QDBusMessage reply = platform::desktopBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3
        || reply.arguments().at(0).toUInt() != uint(platform::MetadataIndexStatus::Complete))
        return std::nullopt;
    QSet<QString> paths;
    for (const QByteArray &path : qdbus_cast<QByteArrayList>(reply.arguments().at(1)))
        paths.insert(QFile::decodeName(path));
    return paths;
}

// Starts a service on the tree and waits until its index answers; the
// seconds from the start to the first answer.
std::optional<double> startService(QProcess &service, const QStringList &arguments, const QString &tree)
{
    QElapsedTimer clock;
    clock.start();
    service.start(kService, arguments);
    if (!service.waitForStarted())
        return std::nullopt;
    while (!askService(tree)) {
        if (service.state() != QProcess::Running || clock.hasExpired(600000))
            return std::nullopt;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The seconds from a service's start until its index answers; the service
// then ends (and saves its index).
std::optional<double> timeToReady(const QStringList &arguments, const QString &tree)
{
    QProcess service;
    const std::optional<double> seconds = startService(service, arguments, tree);
    service.terminate();
    service.waitForFinished(-1);
    return seconds;
}

// The paths the metadata query gathers in this process.
QSet<QString> gather()
{
    NSMetadataQuery query;
    query.setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral("%K = %@ AND %K = %@"),
        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, QStringLiteral("Frestle.app")}));
    query.setNotificationBatchingInterval(0.5);
    query.startQuery();
    QEventLoop loop;
    const int key = 0;
    NSNotificationCenter::defaultCenter()->addObserver(&key, [&](const NSNotification &) { loop.quit(); },
                                                       NSMetadataQueryDidFinishGatheringNotification, &query);
    if (query.isGathering())
        loop.exec();
    NSNotificationCenter::defaultCenter()->removeObserver(&key);
    QSet<QString> paths;
    for (const NSMetadataItem &item : query.results())
        paths.insert(item.valueForAttribute(kMDItemPath).toString());
    return paths;
}

int fail(const QString &what)
{
    std::fprintf(stderr, "bench_index: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: bench_index TREE [RUNS] [WATCH_LIMIT]\n");
        return 2;
    }
    const QString tree = QDir(arguments[1]).canonicalPath();
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 7;
    const QString watchLimit = arguments.size() > 3 ? arguments[3] : QString();
    QFile manifestFile(tree + QStringLiteral(".manifest.json"));
    if (tree.isEmpty() || !manifestFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no tree with a manifest at %1 (make one with gen_tree.py)").arg(arguments[1]));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QSet<QString> planted;
    for (const QJsonValue &bundle : manifest.value(QStringLiteral("planted")).toArray())
        planted.insert(bundle.toObject().value(QStringLiteral("path")).toString());
    const qint64 entries = manifest.value(QStringLiteral("counts")).toObject().value(QStringLiteral("total")).toInteger();

    qDBusRegisterMetaType<QByteArrayList>();
    QTemporaryDir home;
    QString error;
    const std::unique_ptr<platform::PrivateSession> session = platform::PrivateSession::start(home.path(), &error);
    if (!session)
        return fail(error);
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(tree));
    const QString indexFile = home.path() + QStringLiteral("/bench.index");
    QStringList serviceArguments = {QStringLiteral("--normal-priority"), QStringLiteral("--index-file"), indexFile};
    if (!watchLimit.isEmpty())
        serviceArguments << QStringLiteral("--watch-limit") << watchLimit;

    std::printf("tree %s\ntree_entries %lld\nruns %d\n", qPrintable(tree), static_cast<long long>(entries), runs);
    bool exact = true;
    const auto check = [&](const char *who, const QSet<QString> &found) {
        if (found != planted) {
            exact = false;
            std::printf("MISMATCH %s: %lld found, %lld planted\n", who, static_cast<long long>(found.size()),
                        static_cast<long long>(planted.size()));
        }
    };

    // Making the index against the walk, and checking it after a restart.
    runProcess(kDiscovery, {tree}); // a warm cache for both
    std::vector<double> walks, builds, checks, buildOnly;
    QByteArray buildFigures;
    for (int run = 0; run < runs; ++run) {
        const Run walk = runProcess(kDiscovery, {tree});
        walks.push_back(walk.seconds);
        check("walk", lines(walk.output));
        QFile::remove(indexFile);
        const std::optional<double> built = timeToReady(serviceArguments, tree);
        if (!built)
            return fail(QStringLiteral("the service did not make its index"));
        builds.push_back(*built);
        const std::optional<double> checked = timeToReady(serviceArguments, tree);
        if (!checked)
            return fail(QStringLiteral("the restarted service did not answer"));
        checks.push_back(*checked);
        QFile::remove(indexFile);
        const Run build = runProcess(kService, QStringList{QStringLiteral("--build")} + serviceArguments);
        if (build.status != 0 || figure(build.output, "prepared_by") != QLatin1String("building"))
            return fail(QStringLiteral("mdindex --build failed: ") + QString::fromUtf8(build.errors));
        buildOnly.push_back(build.seconds);
        buildFigures = build.output;
    }
    std::printf("walk_median_seconds %.3f\n", median(walks));
    std::printf("index_build_until_it_answers_median_seconds %.3f\n", median(builds));
    std::printf("index_build_to_walk_ratio %.2f (goal: at most 1)\n", median(builds) / median(walks));
    std::printf("index_restart_until_it_answers_median_seconds %.3f\n", median(checks));
    std::printf("index_restart_to_build_ratio %.2f\n", median(checks) / median(builds));
    std::printf("mdindex_build_whole_process_median_seconds %.3f (make, save, end)\n", median(buildOnly));
    for (const char *name : {"prepare_seconds", "folders", "watches", "index_bytes", "resident_kilobytes"})
        std::printf("build_%s %s\n", name, qPrintable(figure(buildFigures, name)));

    // The service's memory beyond an empty one's.
    QTemporaryDir empty;
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(empty.path()));
    qint64 emptyResident = -1;
    {
        QProcess service;
        if (!startService(service, {QStringLiteral("--normal-priority"), QStringLiteral("--index-file"),
                                    home.path() + QStringLiteral("/empty.index")},
                          empty.path()))
            return fail(QStringLiteral("the service did not start on an empty folder"));
        emptyResident = residentKilobytes(service.processId());
        service.terminate();
        service.waitForFinished();
    }
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(tree));
    QProcess service;
    if (!startService(service, serviceArguments, tree))
        return fail(QStringLiteral("the service did not start: ") + QString::fromUtf8(service.readAllStandardError()));
    const qint64 resident = residentKilobytes(service.processId());
    std::printf("service_resident_kilobytes %lld (empty index: %lld)\n", static_cast<long long>(resident),
                static_cast<long long>(emptyResident));
    std::printf("service_memory_per_million_entries_megabytes %.1f\n",
                double(resident - emptyResident) / 1024 / (double(entries) / 1e6));

    // The query answered by the service against GNU find.
    std::vector<double> queries, finds, firsts;
    runProcess(QStringLiteral("find"), {tree, QStringLiteral("-name"), QStringLiteral("Frestle.app"), QStringLiteral("-type"), QStringLiteral("d")});
    for (int run = 0; run < runs; ++run) {
        const Run query = runProcess(kDiscovery, {tree});
        queries.push_back(query.seconds);
        firsts.push_back(figure(query.errors, "first_progress_seconds").toDouble());
        check("query", lines(query.output));
        const Run find = runProcess(QStringLiteral("find"), {tree, QStringLiteral("-name"), QStringLiteral("Frestle.app"),
                                                             QStringLiteral("-type"), QStringLiteral("d")});
        finds.push_back(find.seconds);
        check("find", lines(find.output));
    }
    std::printf("query_with_index_median_seconds %.4f\n", median(queries));
    std::printf("query_first_results_median_seconds %.4f\n", median(firsts));
    std::printf("find_median_seconds %.3f\n", median(finds));
    std::printf("query_to_find_ratio %.4f (goal: at most 0.02)\n", median(queries) / median(finds));

    // From a change to the first query that sees it.
    const QString place = tree + QStringLiteral("/bench-freshness");
    QDir().mkpath(place);
    const QString copy = place + QStringLiteral("/Frestle.app");
    const QString renamed = place + QStringLiteral("/Renamed.app");
    const auto makeCopy = [&] {
        QDir().mkpath(copy + QStringLiteral("/Contents/MacOS"));
        QFile info(copy + QStringLiteral("/Contents/Info.plist"));
        return info.open(QIODevice::WriteOnly) && info.write("<plist/>") > 0;
    };
    const auto clear = [&] { return QDir(copy).removeRecursively() && QDir(renamed).removeRecursively(); };
    struct Change {
        const char *name;
        std::function<bool()> setUp;
        std::function<bool()> make;
        bool copyThere; // afterwards
    };
    const Change changes[] = {
        {"create", clear, makeCopy, true},
        {"rename", [&] { return clear() && makeCopy(); }, [&] { return QDir().rename(copy, renamed); }, false},
        {"rename_back", [&] { return clear() && makeCopy() && QDir().rename(copy, renamed); },
         [&] { return QDir().rename(renamed, copy); }, true},
        {"delete", [&] { return clear() && makeCopy(); }, [&] { return QDir(copy).removeRecursively(); }, false},
    };
    for (const Change &change : changes) {
        std::vector<double> seconds;
        std::vector<double> queriesNeeded;
        for (int run = 0; run < runs; ++run) {
            if (!change.setUp())
                return fail(QStringLiteral("cannot set up the %1").arg(QLatin1String(change.name)));
            gather(); // the service has taken in the set-up
            if (!change.make())
                return fail(QStringLiteral("cannot %1 the copy").arg(QLatin1String(change.name)));
            QElapsedTimer clock;
            clock.start();
            int asked = 0;
            while (++asked && gather().contains(copy) != change.copyThere) {
                if (clock.hasExpired(60000))
                    return fail(QStringLiteral("no query saw the %1").arg(QLatin1String(change.name)));
            }
            seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
            queriesNeeded.push_back(asked);
        }
        std::printf("seen_after_%s_median_seconds %.4f (longest %.3f; queries needed: median %.0f, most %.0f)\n",
                    change.name, median(seconds), *std::max_element(seconds.begin(), seconds.end()),
                    median(queriesNeeded), *std::max_element(queriesNeeded.begin(), queriesNeeded.end()));
    }
    QDir(place).removeRecursively();
    QDir(renamed).removeRecursively();

    service.terminate();
    service.waitForFinished();
    std::printf("results %s\n", exact ? "every run found exactly the planted bundles" : "MISMATCH");
    return exact ? 0 : 1;
}
