/*
 * Walks the sound folders, keeps the visible audio files and collects their names in a set, so a
 * sound found in several folders is listed once.
 */
#include "helpers/TNUtils/InstalledSounds.h"

#include "helpers/TNUtils/FileKinds.h"
#include "platform/files/SoundFolders.h"
#include "platform/launch/ItemInfo.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace TNUtils {

namespace {

// An item whose information cannot be had counts as invisible and is left out.
bool isVisible(const QString &path)
{
    LSItemInfoRecord info;
    return LSCopyItemInfoForURL(QUrl::fromLocalFile(path), kLSRequestAllFlags, info) == noErr
        && !(info.flags & kLSItemInfoIsInvisible);
}

QString withoutExtension(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    const qsizetype dot = relative.lastIndexOf(u'.');
    // The point must lie in the last component and not be its first character: "Sub/Ping.aiff"
    // gives "Sub/Ping", while "Sub.d/Ping" and "Sub/.x" stay whole.
    return dot > slash + 1 ? relative.left(dot) : relative;
}

} // namespace

QStringList tnArrayWithInstalledSoundNames()
{
    QSet<QString> names;
    for (const QString &folder : platform::soundFolders()) {
        for (const QString &relative : platform::filesBelowFolder(folder)) {
            const QString path = folder + u'/' + relative;
            if (isVisible(path) && tnIsAudioFile(path))
                names.insert(withoutExtension(relative));
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        // Names that differ only in case are both kept. The second comparison gives them a fixed
        // order, which the set's own order would not.
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return sorted;
}

} // namespace TNUtils
