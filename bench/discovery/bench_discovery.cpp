// Gathers the metadata query over one folder tree, configured as Frestle
// Manager configures it, and reports how long the gathering took and when the
// first results reached an observer. The paths found go to standard output,
// one a line; the figures go to standard error as "name value" lines.

#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_discovery ROOT\n");
        return 2;
    }
    // The local-computer scope narrowed to the tree under test.
    qputenv("PLATFORM_METADATA_SCOPE", argv[1]);
    QCoreApplication application(argc, argv);

    NSMetadataQuery query;
    query.setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral("%K = %@ AND %K = %@"),
        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, QStringLiteral("Frestle.app")}));
    query.setSearchScopes({NSMetadataQueryLocalComputerScope});
    query.setNotificationBatchingInterval(0.5);

    QElapsedTimer clock;
    qint64 firstProgressNs = -1;
    qsizetype firstProgressResults = 0;
    qint64 finishNs = -1;
    NSNotificationCenter *center = NSNotificationCenter::defaultCenter();
    center->addObserver(&query, [&](const NSNotification &) {
        if (firstProgressNs < 0) {
            firstProgressNs = clock.nsecsElapsed();
            firstProgressResults = query.resultCount();
        }
    }, NSMetadataQueryGatheringProgressNotification, &query);
    center->addObserver(&query, [&](const NSNotification &) {
        finishNs = clock.nsecsElapsed();
        application.quit();
    }, NSMetadataQueryDidFinishGatheringNotification, &query);

    clock.start();
    if (!query.startQuery()) {
        std::fprintf(stderr, "bench_discovery: the query did not start: %s\n",
                     qPrintable(platform::queryStartFailure(query)));
        return 1;
    }
    application.exec();
    center->removeObserver(&query);

    for (const NSMetadataItem &item : query.results())
        std::printf("%s\n", qPrintable(item.valueForAttribute(kMDItemPath).toString()));
    std::fprintf(stderr, "gathering_seconds %.4f\n", double(finishNs) / 1e9);
    std::fprintf(stderr, "results %lld\n", static_cast<long long>(query.resultCount()));
    std::fprintf(stderr, "first_progress_seconds %.4f\n", double(firstProgressNs) / 1e9);
    std::fprintf(stderr, "first_progress_results %lld\n", static_cast<long long>(firstProgressResults));
    return 0;
}
