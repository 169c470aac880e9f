// mdindex: the desktop's metadata service. Started with the desktop, it
// indexes the folders of the metadata query's scope (the local file systems,
// or PLATFORM_METADATA_SCOPE), keeps the index fresh and on disk, and answers
// the query on the desktop bus. With --build it only makes the index (or
// checks the saved one), saves it, prints figures and ends.
#include "desktop/mdindex/IndexKeeper.h"
#include "desktop/mdindex/MetadataIndexService.h"
#include "platform/bus/DesktopBus.h"
#include "platform/metadata/SearchScope.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <malloc.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void complain(const QString &text)
{
    std::fprintf(stderr, "mdindex: %s\n", qPrintable(text));
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void printFigures(const mdindex::IndexKeeper &keeper)
{
    const mdindex::IndexKeeper::Preparation preparation = keeper.preparation();
    std::printf("prepared_by %s\n", preparation.loaded ? "loading_and_checking" : "building");
    std::printf("prepare_seconds %.3f\n", double(preparation.milliseconds) / 1000);
    std::printf("folders %zu\n", keeper.index()->folderCount());
    std::printf("changes_reported_by %s\n", keeper.marksFileSystems() ? "file_system_marks" : "folder_watches");
    std::printf("watches %zu\n", keeper.watches()->count());
    std::printf("index_bytes %zu\n", keeper.index()->memoryBytes());
    std::printf("longest_probe %zu\n", keeper.index()->longestProbe());
    std::printf("resident_kilobytes %lld\n", static_cast<long long>(residentKilobytes()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Ending signals become a clean end (the index is saved); blocked before
    // any thread starts, so that only the signalfd sees them.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // Large scratch (a build's records, a saved index's bytes, a search's
    // list of folders to look at) goes back to the system when it is freed:
    // with a fixed threshold the allocator does not raise it after each such
    // free and then keep the next ones in the heap, which this process,
    // running for the whole session, would hold on to.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The desktop's metadata service: indexes the folders of the metadata query's scope\n"
                       "(PLATFORM_METADATA_SCOPE, else the local file systems), keeps the index fresh and\n"
                       "saved, and answers the query on the desktop bus."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("build"),
                      QStringLiteral("Make the index (or check the saved one), save it, print figures and end.")});
    parser.addOption({QStringLiteral("watch-limit"),
                      QStringLiteral("The most folder watches to take, where no file system mark reports "
                                     "changes (default: half the user's limit)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("watch-folders-only"),
                      QStringLiteral("Watch folders one by one even where the kernel allows a mark on a whole "
                                     "file system (which needs the right to administer the system).")});
    parser.addOption({QStringLiteral("index-file"), QStringLiteral("Where the index is saved."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("normal-priority"),
                      QStringLiteral("Build and check at normal priority, not in the background.")});
    if (!parser.parse(application.arguments())) {
        complain(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
        return 2;
    }

    mdindex::KeeperSettings settings;
    settings.scopeFolders = platform::scopeFoldersFromEnvironment();
    settings.indexFile = parser.value(QStringLiteral("index-file"));
    settings.fileSystemMarks = !parser.isSet(QStringLiteral("watch-folders-only"));
    settings.background = !parser.isSet(QStringLiteral("normal-priority")) && !parser.isSet(QStringLiteral("build"));
    if (parser.isSet(QStringLiteral("watch-limit"))) {
        bool ok = false;
        settings.watchLimit = parser.value(QStringLiteral("watch-limit")).toULongLong(&ok);
        if (!ok || settings.watchLimit == 0) {
            complain(QStringLiteral("--watch-limit %1: give a number of 1 or more")
                         .arg(parser.value(QStringLiteral("watch-limit"))));
            return 2;
        }
    }

    mdindex::IndexKeeper keeper(settings);
    if (parser.isSet(QStringLiteral("build"))) {
        QObject::connect(&keeper, &mdindex::IndexKeeper::ready, &application, [&] {
            QString error;
            if (!keeper.save(&error)) {
                complain(QStringLiteral("cannot save the index: ") + error);
                application.exit(1);
                return;
            }
            printFigures(keeper);
            application.exit(0);
        });
        keeper.start();
        return application.exec();
    }

    QDBusConnection bus = platform::desktopBus();
    mdindex::MetadataIndexService service(keeper);
    QString error;
    if (!service.serveOn(bus, &error)) {
        complain(QStringLiteral("cannot serve the desktop: ") + error);
        return 1;
    }
    // The desktop ended (its bus went away): so does its service.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                QStringLiteral("Disconnected"), &application, SLOT(quit()));

    const int signalDescriptor = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier signalNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &application, [&] {
        signalfd_siginfo received;
        while (::read(signalDescriptor, &received, sizeof received) == sizeof received) {
        }
        application.quit();
    });
    keeper.start();
    const int status = application.exec();
    if (!keeper.save(&error))
        complain(QStringLiteral("cannot save the index: ") + error);
    return status;
}
