#pragma once
// Removing items, with or without the reason of a failure, deleting an item
// once it is no longer busy, and moving an item to the Trash through the
// Finder.
//
// Removal refuses what it cannot do safely: a path that is not absolute,
// the root, and a name "." or "..". A folder is removed with all it holds;
// its contents are reached through open folders only (never by their paths
// again), and a folder swapped for a symbolic link while the removal runs
// is removed as the link it has become, never followed. A symbolic link is
// removed itself, never its target.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace TNUtils {

// The handler of a file operation: it keeps the description of the first
// error, under "Error" (a text that says why; "Path" names the item), and
// answers that the operation stops there.
class TNFileManagerHandler
{
public:
    virtual ~TNFileManagerHandler() = default;

    // Told of each item before it is removed; does nothing.
    virtual void fileManagerWillProcessPath(const QString &path);
    // Keeps the error and answers false.
    virtual bool fileManagerShouldProceedAfterError(const QVariantMap &errorInfo);

    const std::optional<QVariantMap> &errorInfo() const { return m_errorInfo; }
    void setErrorInfo(std::optional<QVariantMap> errorInfo) { m_errorInfo = std::move(errorInfo); }

private:
    std::optional<QVariantMap> m_errorInfo;
};

// Removes the item (a folder with all it holds). With a handler, each error
// goes to it and the removal goes on only while it answers true; without
// one, the first error stops the removal. True when the item is gone.
bool removeFileAtPath(const QString &path, TNFileManagerHandler *handler);

// True when the item was removed.
bool tnRemoveFile(const QString &path);

// True when nothing is at the path (a dangling link is something), else
// tnRemoveFile.
bool tnRemoveFileIfExists(const QString &path);

// Nothing on success; on failure why, in words.
std::optional<QString> tnRemoveFile2(const QString &path);

// True when every element was removed or absent. Invalid QVariants (the null
// object) are skipped; every other element is taken as a path, standardised
// and passed to tnRemoveFileIfExists. A failure does not stop the walk.
bool tnRemoveFiles(const QVariantList &paths);

// Deletes the item (a file, a link or an empty folder; a final link is not
// followed). While the system says it is busy (a mount point, for one) it
// tries again a second later on the calling thread's event loop, for at
// most a minute; the retries end with target. Any other outcome ends it
// silently.
void tnRemovePathAfterNotBusy(QObject *target, const QString &path);

// Moves the item to the Trash through the Finder's script and gives the
// POSIX path it has there; nothing when the path names no item or the
// script failed.
std::optional<QString> tnMoveToTrash(const QString &path);
// As above; *error, when given, is always written: why the item was not
// moved (the Finder's own words where it answered), nothing on success.
std::optional<QString> tnMoveToTrash(const QString &path, std::optional<QString> *error);

} // namespace TNUtils
