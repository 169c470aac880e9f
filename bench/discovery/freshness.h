#pragma once
// How soon the metadata query sees a copy of Frestle.app made, renamed away,
// renamed back and deleted in one folder of the tree: in this process (the
// first query started after the change that sees it), and in a whole
// bench_discovery process started at once, as Frestle Manager starts its
// first search.

#include <QSet>
#include <QString>

namespace bench {

// The paths the metadata query gathers for Frestle.app in this process.
QSet<QString> gather();

// Where the copy is made.
struct BundlePlace {
    QString folder;      // the copy goes in here; made when missing
    QString madeFolders; // the outermost folder made for it, removed before each run; empty: none
};

struct FreshnessSettings {
    QString discoveryProgram; // bench_discovery
    QString tree;
    int runs = 7;
    int timeoutMs = 60000; // a change no query saw by then counts as not seen
};

// Prints "PREFIXseen_after_CHANGE_..." and "PREFIXmanager_first_table_after_CHANGE"
// lines for each change. False, with the reason in *error, when a change
// cannot be made (the tree not writable).
bool measureFreshness(const QString &prefix, const BundlePlace &place, const FreshnessSettings &settings,
                      QString *error);

// Removes what measureFreshness left in the place.
void clearPlace(const BundlePlace &place);

} // namespace bench
