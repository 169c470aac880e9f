// The metadata service's index on one tree (bench/discovery/gen_tree.py),
// against the obvious alternatives run in the same go, whole processes,
// medians of alternating runs:
//
//  - making the index (the service from its start until its index first
//    answers, watches and all) against the full walk of the metadata query
//    (bench_discovery without a service); a restart that checks the saved
//    index against making it; and `mdindex --build` (make, save, end)
//    against plocate's updatedb, with the sizes of what each saves;
//  - the metadata query answered by the running service (bench_discovery)
//    against GNU find, fd and plocate's locate on the same tree;
//  - the service's CPU at rest (from /proc, nothing changing) and its
//    memory, beyond that of a service with an empty index;
//  - the time from making, renaming or deleting a copy of Frestle.app to the
//    first new query that sees it (in this process), and whether a whole
//    bench_discovery started at once (as Frestle Manager starts its first
//    search) sees it: at the tree's root, in the deepest folder no watch of
//    the service covers (from its own watch list in /proc), and in six new
//    nested folders below the deepest folder a watch covers.
//
// usage: bench_index TREE [RUNS] [WATCH_LIMIT]   (--help says more)
// Everything runs on a private bus with a home of its own; figures go to
// standard output as "name value" lines. The results must be exactly the
// bundles the tree's manifest planted; a benchmark only reports otherwise.
// The peers come from bench/discovery/install-peers.sh; as an ordinary user,
// bench/discovery/run-as-user.sh runs it as uid 65534.
//
// Ten million entries (about 7 minutes to write on two cores, 10.0 M inodes:
// one such tree at a time, removed afterwards; a run as root takes about 11
// minutes, as uid 65534 about 18):
//
//   python3 bench/discovery/gen_tree.py /var/tmp/tree10m 10000000
//   build/bench/bench_index /var/tmp/tree10m 3
//   rm -rf /var/tmp/tree10m /var/tmp/tree10m.manifest.json

#include "freshness.h"
#include "peers.h"
#include "service_proc.h"
#include "tree_folders.h"
#include "whole_process.h"

#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/metadata/MetadataIndexContract.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace bench;

namespace {

const QString kDiscovery = QStringLiteral(BENCH_DISCOVERY_PROGRAM);
const QString kService = QStringLiteral(METADATA_SERVICE_PROGRAM);

constexpr int kRestSeconds = 30;
// How long a started service may take to give its first complete answer:
// this many times the walk, and at least kPatienceMs.
constexpr int kPatienceWalks = 30;
constexpr int kPatienceMs = 30000;
constexpr int kNewFolders = 6;

const char kUsage[] = R"(usage: bench_index TREE [RUNS] [WATCH_LIMIT]

Measures the desktop's metadata service (mdindex) on TREE, a tree made by
bench/discovery/gen_tree.py with its manifest TREE.manifest.json beside it,
against the metadata query's own walk, GNU find, fd and plocate: whole
processes, medians of RUNS alternating runs (default 7). WATCH_LIMIT goes to
the service as --watch-limit (default: the service's own). Figures go to
standard output as "name value" lines, with the goal in parentheses where
there is one; the status is 1 when any result is not exactly the planted
bundles. The freshness figures make, rename and delete copies of Frestle.app
in TREE (removed afterwards), so they need TREE writable; without it they are
left out. A peer that is not installed is named with what to run, and its
figures are left out.

  python3 bench/discovery/gen_tree.py /var/tmp/tree1m    # 1 M entries, once
  bench/discovery/install-peers.sh                       # plocate and fd, as root
  build/bench/bench_index /var/tmp/tree1m
  bench/discovery/run-as-user.sh /var/tmp/tree1m         # the same as uid 65534

For 10 M entries, see the top of bench/discovery/bench_index.cpp or the disk
index in docs/performance.md.
)";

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

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// How a service started on the tree came to answer.
struct Start {
    bool running = false;           // false: it did not start, or it ended
    std::optional<double> answered; // seconds from its start to its first complete answer
};

// Starts a service on the tree and waits, at most patienceMs, until its
// index gives a complete answer; a service that only says "not ready" (the
// query then walks) is left running.
Start startService(QProcess &service, const QStringList &arguments, const QString &tree, int patienceMs)
{
    QElapsedTimer clock;
    clock.start();
    service.start(kService, arguments);
    Start start;
    if (!service.waitForStarted())
        return start;
    while (!askService(tree)) {
        if (service.state() != QProcess::Running)
            return start;
        if (clock.hasExpired(patienceMs)) {
            start.running = true;
            return start;
        }
        wait(2);
    }
    start.running = true;
    start.answered = double(clock.nsecsElapsed()) / 1e9;
    return start;
}

// The same, after which the service ends (and saves its index).
Start timeToReady(const QStringList &arguments, const QString &tree, int patienceMs)
{
    QProcess service;
    const Start start = startService(service, arguments, tree, patienceMs);
    service.terminate();
    service.waitForFinished(-1);
    return start;
}

int fail(const QString &what)
{
    std::fprintf(stderr, "bench_index: %s\n", qPrintable(what));
    return 1;
}

void printFolder(const char *name, const TreeFolder &folder, const char *how)
{
    std::printf("%s %s (depth %d, %s)\n", name, qPrintable(folder.path), folder.depth, how);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool runsOk = true;
    const int runs = arguments.size() > 2 ? arguments[2].toInt(&runsOk) : 7;
    if (arguments.size() < 2 || arguments.size() > 4 || !runsOk || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString tree = QDir(arguments[1]).canonicalPath();
    const QString watchLimit = arguments.size() > 3 ? arguments[3] : QString();
    for (const QString &program : {kService, kDiscovery}) {
        if (!QFileInfo(program).isExecutable())
            return fail(QStringLiteral("cannot run %1: build the targets bench_index, bench_discovery and "
                                       "mdindex-program, in a folder this user can enter")
                            .arg(program));
    }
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

    std::printf("tree %s\ntree_entries %lld\nruns %d\nuser %u\n", qPrintable(tree), static_cast<long long>(entries),
                runs, unsigned(::getuid()));
    const QString plocateDatabase = home.path() + QStringLiteral("/plocate.db");
    const Peers peers = findPeers(tree, plocateDatabase);
    bool exact = true;
    const auto check = [&](const char *who, const QSet<QString> &found) {
        if (found != planted) {
            exact = false;
            std::printf("MISMATCH %s: %lld found, %lld planted\n", who, static_cast<long long>(found.size()),
                        static_cast<long long>(planted.size()));
        }
    };

    // Making the index against the walk and against plocate's database, and
    // checking it after a restart. A service that gives no complete answer
    // within kPatienceWalks walks (or kPatienceMs) never will: its figures
    // say so, and it is not started again for them.
    runProcess(kDiscovery, {tree}); // a warm cache for all
    std::vector<double> walks, builds, checks, buildOnly, updatedbs;
    QByteArray buildFigures;
    int patienceMs = kPatienceMs;
    bool answers = true;
    for (int run = 0; run < runs; ++run) {
        const Run walk = runProcess(kDiscovery, {tree});
        walks.push_back(walk.seconds);
        check("walk", lines(walk.output));
        patienceMs = std::max(kPatienceMs, int(median(walks) * kPatienceWalks * 1000));
        for (std::vector<double> *figures : {&builds, &checks}) {
            if (!answers)
                break;
            if (figures == &builds)
                QFile::remove(indexFile);
            const Start start = timeToReady(serviceArguments, tree, patienceMs);
            if (!start.running)
                return fail(QStringLiteral("the service ended before it answered"));
            answers = start.answered.has_value();
            if (answers)
                figures->push_back(*start.answered);
        }
        QFile::remove(indexFile);
        const Run build = runProcess(kService, QStringList{QStringLiteral("--build")} + serviceArguments);
        if (build.status != 0 || figure(build.output, "prepared_by") != QLatin1String("building"))
            return fail(QStringLiteral("mdindex --build failed: ") + QString::fromUtf8(build.errors));
        buildOnly.push_back(build.seconds);
        buildFigures = build.output;
        if (peers.updatedb) {
            const Run updatedb = runProcess(peers.updatedb->program, peers.updatedb->arguments);
            if (updatedb.status != 0)
                return fail(QStringLiteral("updatedb failed: ") + QString::fromUtf8(updatedb.errors));
            updatedbs.push_back(updatedb.seconds);
        }
    }
    std::printf("walk_median_seconds %.3f\n", median(walks));
    const QString never = QStringLiteral("never (no complete answer within %1 s: the service answered \"not ready\", "
                                         "so every query walked)")
                              .arg(patienceMs / 1000);
    if (builds.size() == size_t(runs)) {
        std::printf("index_build_until_it_answers_median_seconds %.3f\n", median(builds));
        std::printf("index_build_to_walk_ratio %.2f (goal: at most 1)\n", median(builds) / median(walks));
    } else {
        std::printf("index_build_until_it_answers_median_seconds %s\n", qPrintable(never));
    }
    if (checks.size() == size_t(runs)) {
        std::printf("index_restart_until_it_answers_median_seconds %.3f\n", median(checks));
        std::printf("index_restart_to_build_ratio %.2f (goal: at most 0.3)\n", median(checks) / median(builds));
    } else {
        std::printf("index_restart_until_it_answers_median_seconds %s\n", qPrintable(never));
    }
    std::printf("mdindex_build_whole_process_median_seconds %.3f (make, save, end)\n", median(buildOnly));
    for (const char *name : {"prepare_seconds", "folders", "watches", "index_bytes", "resident_kilobytes"})
        std::printf("build_%s %s\n", name, qPrintable(figure(buildFigures, name)));
    const qint64 indexFileBytes = QFileInfo(indexFile).size();
    std::printf("index_file_bytes %lld\n", static_cast<long long>(indexFileBytes));
    if (peers.updatedb) {
        const qint64 databaseBytes = QFileInfo(plocateDatabase).size();
        std::printf("updatedb_median_seconds %.3f (plocate's database of the tree, whole process)\n",
                    median(updatedbs));
        std::printf("mdindex_build_to_updatedb_ratio %.2f\n", median(buildOnly) / median(updatedbs));
        std::printf("plocate_database_bytes %lld\n", static_cast<long long>(databaseBytes));
        std::printf("index_file_to_plocate_database_ratio %.2f\n", double(indexFileBytes) / double(databaseBytes));
    }
    std::fflush(stdout);

    // The service's memory beyond an empty one's.
    QTemporaryDir empty;
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(empty.path()));
    qint64 emptyResident = -1;
    {
        QProcess service;
        if (!startService(service, {QStringLiteral("--normal-priority"), QStringLiteral("--index-file"),
                                    home.path() + QStringLiteral("/empty.index")},
                          empty.path(), kPatienceMs)
                 .answered)
            return fail(QStringLiteral("the service did not answer on an empty folder"));
        emptyResident = residentKilobytes(service.processId());
        service.terminate();
        service.waitForFinished();
    }
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(tree));
    QProcess service;
    const Start started = startService(service, serviceArguments, tree, patienceMs);
    if (!started.running)
        return fail(QStringLiteral("the service did not start: ") + QString::fromUtf8(service.readAllStandardError()));
    const qint64 resident = residentKilobytes(service.processId());
    std::printf("service_resident_kilobytes %lld (empty index: %lld%s)\n", static_cast<long long>(resident),
                static_cast<long long>(emptyResident),
                started.answered ? "" : qPrintable(QStringLiteral("; %1 s after its start, without a complete answer")
                                                       .arg(patienceMs / 1000)));
    std::printf("service_memory_per_million_entries_megabytes %.1f (goal: at most 10)\n",
                double(resident - emptyResident) / 1024 / (double(entries) / 1e6));
    std::fflush(stdout);

    // The query answered by the service against GNU find, fd and locate.
    std::printf("service_answer %s\n", askService(tree) ? "complete"
                                                        : "not ready (the query walks the tree instead)");
    const QStringList findArguments = {tree, QStringLiteral("-name"), QStringLiteral("Frestle.app"),
                                       QStringLiteral("-type"), QStringLiteral("d")};
    std::vector<double> queries, gatherings, finds, firsts, fds, locates;
    qsizetype locatedPaths = 0;
    runProcess(QStringLiteral("find"), findArguments);
    for (int run = 0; run < runs; ++run) {
        const Run query = runProcess(kDiscovery, {tree});
        queries.push_back(query.seconds);
        firsts.push_back(figure(query.errors, "first_progress_seconds").toDouble());
        gatherings.push_back(figure(query.errors, "gathering_seconds").toDouble());
        check("query", lines(query.output));
        const Run find = runProcess(QStringLiteral("find"), findArguments);
        finds.push_back(find.seconds);
        check("find", lines(find.output));
        if (peers.fd) {
            const Run fd = runProcess(peers.fd->program, peers.fd->arguments);
            fds.push_back(fd.seconds);
            check("fd", fdFolders(fd.output));
        }
        if (peers.locate) {
            const Run locate = runProcess(peers.locate->program, peers.locate->arguments);
            locates.push_back(locate.seconds);
            locatedPaths = lines(locate.output).size();
            check("locate", locatedFolders(locate.output));
        }
    }
    std::printf("query_with_index_median_seconds %.4f\n", median(queries));
    std::printf("query_first_results_median_seconds %.4f\n", median(firsts));
    // What Frestle Manager waits for: its query runs in its own process.
    std::printf("query_in_process_median_seconds %.4f (start to finish, in the asking process)\n",
                median(gatherings));
    std::printf("find_median_seconds %.3f\n", median(finds));
    std::printf("query_to_find_ratio %.4f (goal: at most 0.02)\n", median(queries) / median(finds));
    if (peers.fd) {
        std::printf("fd_median_seconds %.3f (whole process)\n", median(fds));
        std::printf("query_to_fd_ratio %.4f\n", median(queries) / median(fds));
    }
    if (peers.locate) {
        std::printf("locate_median_seconds %.4f (whole process; %lld paths named Frestle.app, folders kept)\n",
                    median(locates), static_cast<long long>(locatedPaths));
        std::printf("query_to_locate_ratio %.2f (whole processes)\n", median(queries) / median(locates));
        std::printf("query_in_process_to_locate_ratio %.2f (goal: at most 1)\n", median(gatherings) / median(locates));
    }
    std::fflush(stdout);

    // The service at rest: ready, nothing changing.
    const std::optional<double> cpuBefore = cpuSeconds(service.processId());
    wait(kRestSeconds * 1000);
    const std::optional<double> cpuAfter = cpuSeconds(service.processId());
    if (!cpuBefore || !cpuAfter)
        return fail(QStringLiteral("cannot read the service's CPU time in /proc"));
    std::printf("rest_cpu_percent %.2f (of one core over %d s; goal: at most 1)\n",
                (*cpuAfter - *cpuBefore) / kRestSeconds * 100, kRestSeconds);
    std::fflush(stdout);

    // From a change to the first query that sees it, where the service
    // watches, where its watches do not reach, and in folders made just now.
    if (!QFileInfo(tree).isWritable()) {
        std::printf("freshness_left_out %s is not writable by uid %u: make it so (chown -R), or make a tree as "
                    "this user\n",
                    qPrintable(tree), unsigned(::getuid()));
    } else {
        const WatchList watches = watchesOf(service.processId());
        if (!watches.failure.isEmpty())
            return fail(watches.failure);
        std::printf("service_watches %lld inotify watches on %d descriptors; fanotify marks: %lld file-system, "
                    "%d mount, %lld inode\n",
                    static_cast<long long>(watches.inotifyFolders.size()), watches.inotifyDescriptors,
                    static_cast<long long>(watches.fanotifyDevices.size()), watches.fanotifyMountMarks,
                    static_cast<long long>(watches.fanotifyInodes.size()));
        const std::vector<TreeFolder> folders = treeFolders(tree);
        const auto covered = std::count_if(folders.begin(), folders.end(),
                                           [&](const TreeFolder &folder) { return watches.covers(folder.id); });
        std::printf("tree_folders_covered %lld of %lld\n", static_cast<long long>(covered),
                    static_cast<long long>(folders.size()));
        std::optional<TreeFolder> pastBudget = deepestFolder(folders, watches, Coverage::NotCovered);
        if (pastBudget) {
            printFolder("past_budget_folder", *pastBudget, "no watch of the service covers it");
        } else {
            pastBudget = deepestFolder(folders, watches, Coverage::Covered);
            if (!pastBudget)
                return fail(QStringLiteral("the tree has no folder"));
            printFolder("past_budget_folder", *pastBudget,
                        watches.coversEverything() ? "every folder is covered: a mark on the whole file system, or "
                                                     "no watch at all"
                                                   : "every folder is covered: a watch on each");
        }
        const std::optional<TreeFolder> newBase = deepestFolder(folders, watches, Coverage::Covered);
        const TreeFolder &base = newBase ? *newBase : *pastBudget;
        printFolder("new_folders_below", base, newBase ? "covered" : "no folder is covered");

        QString newFolders = base.path;
        for (int level = 1; level <= kNewFolders; ++level)
            newFolders += QStringLiteral("/bench-new-%1").arg(level);
        const BundlePlace places[] = {
            {tree + QStringLiteral("/bench-freshness"), {}},
            {pastBudget->path, {}},
            {newFolders, base.path + QStringLiteral("/bench-new-1")},
        };
        const QString prefixes[] = {QString(), QStringLiteral("past_budget_"), QStringLiteral("new_folders_")};
        QDir().mkpath(places[0].folder);
        const FreshnessSettings settings{kDiscovery, tree, runs};
        for (int place = 0; place < 3; ++place) {
            const bool measured = measureFreshness(prefixes[place], places[place], settings, &error);
            clearPlace(places[place]);
            if (!measured)
                return fail(error);
        }
        QDir(places[0].folder).removeRecursively();
    }

    service.terminate();
    service.waitForFinished();
    std::printf("results %s\n", exact ? "every run found exactly the planted bundles" : "MISMATCH");
    return exact ? 0 : 1;
}
