/*
 * Times how soon a change to one bundle on disk shows up in new metadata queries. For each of four
 * changes, measureFreshness sets up the opposite state, waits until queries show it, makes the
 * change and then measures it in two passes: one repeats gather() in this process until the result
 * matches, the other starts the discovery program once. The bundle's paths are shared by set-up,
 * change and check, so each run begins by clearing the place. Figures go to standard output; a
 * change that cannot be made ends the measurement with an error.
 */
#include "freshness.h"

#include "whole_process.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// Runs one complete query and blocks until it has finished, spinning a local event loop meanwhile.
QSet<QString> gather()
{
    NSMetadataQuery query;
    query.setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral("%K = %@ AND %K = %@"),
        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, QStringLiteral("Frestle.app")}));
    query.setNotificationBatchingInterval(0.5);
    query.startQuery();
    QEventLoop loop;
    // Only the address matters: it identifies this call's observer, so that the removal below
    // takes away no other.
    const int key = 0;
    NSNotificationCenter::defaultCenter()->addObserver(&key, [&](const NSNotification &) { loop.quit(); },
                                                       NSMetadataQueryDidFinishGatheringNotification, &query);
    // The observer is added after the start, so a gathering that has already ended would never
    // quit the loop; waiting only while it is under way avoids hanging here.
    if (query.isGathering())
        loop.exec();
    NSNotificationCenter::defaultCenter()->removeObserver(&key);
    QSet<QString> paths;
    for (const NSMetadataItem &item : query.results())
        paths.insert(item.valueForAttribute(kMDItemPath).toString());
    return paths;
}

namespace {

// A copy as the benchmark tree plants them: the bundle's information,
// package type and executable.
bool makeCopy(const QString &copy)
{
    // True only when the file opened and every byte was accepted; the empty executable passes
    // because 0 bytes written equals its size.
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(copy + name);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    // The folders come first because opening a file does not create them, and the chain stops at
    // the first step that fails.
    return QDir().mkpath(copy + QStringLiteral("/Contents/MacOS"))
           && write(QStringLiteral("/Contents/Info.plist"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\"><dict>\n"
                    "<key>CFBundleIdentifier</key><string>com.quillfen.frestle</string>\n"
                    "<key>CFBundleName</key><string>Frestle</string>\n"
                    "<key>CFBundlePackageType</key><string>APPL</string>\n"
                    "<key>CFBundleShortVersionString</key><string>1.99</string>\n"
                    "<key>CFBundleVersion</key><string>199</string>\n"
                    "<key>CFBundleExecutable</key><string>Frestle</string>\n"
                    "</dict></plist>\n")
           && write(QStringLiteral("/Contents/PkgInfo"), "APPL????")
           && write(QStringLiteral("/Contents/MacOS/Frestle"), QByteArray());
}

struct Seen {
    double seconds = 0;
    int queries = 0;
};

// Queries in this process, one after the other, until one shows the copy
// there (or not); the time from the call to the end of that query.
std::optional<Seen> firstQuerySeeing(const QString &copy, bool there, int timeoutMs)
{
    // The increment comes before each query and is never zero, so it only counts: a miss followed
    // by a hit gives 2. The time limit is looked at after a miss, so at least one query runs and
    // none is cut short. The copy is compared as text, so its path must be spelled as the results
    // spell it.
    QElapsedTimer clock;
    clock.start();
    int asked = 0;
    while (++asked && gather().contains(copy) != there) {
        if (clock.hasExpired(timeoutMs))
            return std::nullopt;
    }
    return Seen{double(clock.nsecsElapsed()) / 1e9, asked};
}

// One kind of change: setUp must leave the copy in the state opposite to copyThere, and make then
// flips it.
struct Change {
    const char *name;
    std::function<bool()> setUp;
    std::function<bool()> make;
    bool copyThere; // afterwards
};

} // namespace

// Removing madeFolders takes everything below it along; without it, the place's folder itself
// stays and just the two bundles go.
void clearPlace(const BundlePlace &place)
{
    if (!place.madeFolders.isEmpty())
        QDir(place.madeFolders).removeRecursively();
    QDir(place.folder + QStringLiteral("/Frestle.app")).removeRecursively();
    QDir(place.folder + QStringLiteral("/Renamed.app")).removeRecursively();
}

bool measureFreshness(const QString &prefix, const BundlePlace &place, const FreshnessSettings &settings,
                      QString *error)
{
    const QString copy = place.folder + QStringLiteral("/Frestle.app");
    const QString renamed = place.folder + QStringLiteral("/Renamed.app");
    // Judged by what is left on disk, since clearPlace reports nothing and absent bundles are
    // fine.
    const auto clear = [&] {
        clearPlace(place);
        return !QFileInfo::exists(copy) && !QFileInfo::exists(renamed);
    };
    const auto fresh = [&] { return clear() && QDir().mkpath(place.folder) && makeCopy(copy); };
    // The queries look for the name Frestle.app, so a rename counts as a disappearance and
    // renaming back as an appearance. Clearing may have removed the place's folders, so creating
    // makes them again as part of the change itself.
    const Change changes[] = {
        {"create", clear, [&] { return QDir().mkpath(place.folder) && makeCopy(copy); }, true},
        {"rename", fresh, [&] { return QDir().rename(copy, renamed); }, false},
        {"rename_back", [&] { return fresh() && QDir().rename(copy, renamed); },
         [&] { return QDir().rename(renamed, copy); }, true},
        {"delete", fresh, [&] { return QDir(copy).removeRecursively(); }, false},
    };
    const QByteArray name = prefix.toUtf8();
    for (const Change &change : changes) {
        // Sets up, waits until the queries show the set-up (only a change
        // from a state they already show is timed), then makes the change.
        enum class Made { Yes, SetUpNotSeen, Failed };
        const auto setUpAndMake = [&] {
            if (!change.setUp()) {
                *error = QStringLiteral("cannot set up the %1 in %2").arg(QLatin1String(change.name), place.folder);
                return Made::Failed;
            }
            // For a delete, copyThere is false, so this waits until the copy is seen. Otherwise a
            // query that had not yet noticed the new copy would pass for one that saw its
            // deletion.
            if (!firstQuerySeeing(copy, !change.copyThere, settings.timeoutMs))
                return Made::SetUpNotSeen;
            if (!change.make()) {
                *error = QStringLiteral("cannot %1 the copy in %2").arg(QLatin1String(change.name), place.folder);
                return Made::Failed;
            }
            return Made::Yes;
        };
        // measure() after each change of settings.runs whose set-up the
        // queries showed; false when a change could not be made.
        int setUpUnseen = 0;
        const auto afterEachChange = [&](const std::function<void()> &measure) {
            for (int run = 0; run < settings.runs; ++run) {
                const Made made = setUpAndMake();
                if (made == Made::Failed)
                    return false;
                // Counted across both passes below, so with 7 runs it can reach 14.
                if (made == Made::SetUpNotSeen)
                    ++setUpUnseen;
                else
                    measure();
            }
            return true;
        };

        std::vector<double> seconds, queries;
        int unseen = 0;
        const bool timed = afterEachChange([&] {
            if (const std::optional<Seen> seen = firstQuerySeeing(copy, change.copyThere, settings.timeoutMs)) {
                seconds.push_back(seen->seconds);
                queries.push_back(seen->queries);
            } else {
                ++unseen;
            }
        });
        if (!timed)
            return false;
        // A count of 1 means the very first query after the change was right.
        const int firstSaw = int(std::count(queries.begin(), queries.end(), 1.0));
        if (!seconds.empty())
            std::printf("%sseen_after_%s_median_seconds %.4f (longest %.3f; queries needed: median %.0f, most %.0f)\n",
                        name.constData(), change.name, median(seconds), longest(seconds), median(queries),
                        longest(queries));
        // Runs whose set-up was never seen are not in the total: of 7 runs, one such and one timed
        // out leave 5 + 1 = 6.
        std::printf("%sseen_after_%s_by_first_query %d/%d (goal: every run)\n", name.constData(), change.name,
                    firstSaw, int(seconds.size()) + unseen);
        if (unseen > 0)
            std::printf("%sseen_after_%s_never %d (no query saw it within %d s)\n", name.constData(), change.name,
                        unseen, settings.timeoutMs / 1000);

        // Frestle Manager's first table: a whole process started right after the change.
        int right = 0, started = 0;
        // The changes are made afresh, because the first pass has queried until its change was
        // seen and nothing could start right after it any more.
        const bool counted = afterEachChange([&] {
            const Run discovery = runProcess(settings.discoveryProgram, {settings.tree});
            ++started;
            // The status must be 0 as well, or a failed process with no output would count as
            // right after a delete or rename.
            right += discovery.status == 0 && lines(discovery.output).contains(copy) == change.copyThere;
        });
        if (!counted)
            return false;
        std::printf("%smanager_first_table_after_%s_right %d/%d (goal: every run)\n", name.constData(), change.name,
                    right, started);
        if (setUpUnseen > 0)
            std::printf("%sruns_left_out_after_%s %d (no query saw the set-up within %d s)\n", name.constData(),
                        change.name, setUpUnseen, settings.timeoutMs / 1000);
    }
    std::fflush(stdout);
    return true;
}

} // namespace bench
