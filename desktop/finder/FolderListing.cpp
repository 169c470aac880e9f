/*
 * Fills a model with one row per directory entry, building its icon, date, size and kind cells
 * from a QFileInfo. The caller owns the model and may pass the same one again for another folder.
 */
#include "desktop/finder/FolderListing.h"

#include "desktop/finder/ItemKind.h"
#include "platform/appkit/NSImage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardItemModel>

namespace finder {

namespace {

QStandardItem *textCell(const QString &text)
{
    auto *cell = new QStandardItem(text);
    cell->setEditable(false);
    return cell;
}

// A null image becomes an empty QIcon, so the row is still listed, just without a picture.
QIcon iconOf(const QString &path)
{
    const NSImageRef image = platform::iconForFile(path);
    return image ? image->icon() : QIcon();
}

} // namespace

QStringList folderColumns()
{
    return {QStringLiteral("Name"), QStringLiteral("Date Modified"), QStringLiteral("Size"), QStringLiteral("Kind")};
}

void listFolder(QStandardItemModel &folder, const QString &path)
{
    // The rows go, the columns stay: a view keeps the widths it gave them.
    folder.setRowCount(0);
    folder.setHorizontalHeaderLabels(folderColumns());
    const QLocale locale;
    // QDir::Hidden is not asked for, so dot files are left out here although an information window
    // counts them.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        auto *name = textCell(entry.fileName());
        name->setIcon(iconOf(entry.filePath()));
        // A folder's size is its items', which a list view does not count.
        const bool folderLike = entry.isDir() && !entry.isSymLink();
        // The cells must keep the order of folderColumns. A file of 1500 bytes reads "1.5 kB" in
        // an English locale.
        folder.appendRow({name, textCell(locale.toString(entry.lastModified(), QLocale::ShortFormat)),
                          textCell(folderLike ? QStringLiteral("--") : locale.formattedDataSize(entry.size(), 1,
                                                                                                QLocale::DataSizeSIFormat)),
                          textCell(kindOfItem(entry))});
    }
}

} // namespace finder
