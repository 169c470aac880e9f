/*
 * Builds a list of four fixed places and highlights the one a window shows. Each row carries its
 * folder's path as Qt::UserRole data, which both the highlighting here and the window's click
 * handler read, so the two must agree on that role. A window makes its sidebar once and calls
 * showCurrentPlace whenever it lists its folder.
 */
#include "desktop/finder/FinderSidebar.h"

#include <QDir>
#include <QFileIconProvider>
#include <QListWidget>

#include <utility>

namespace finder {

QListWidget *makeSidebar()
{
    auto *sidebar = new QListWidget;
    sidebar->setAccessibleName(QStringLiteral("Sidebar"));
    const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
    const std::pair<const char *, QString> places[] = {
        {"Home", QDir::homePath()},
        {"Desktop", QDir::homePath() + QStringLiteral("/Desktop")},
        {"Documents", QDir::homePath() + QStringLiteral("/Documents")},
        {"Applications", QStringLiteral("/Applications")},
    };
    for (const auto &[name, path] : places) {
        auto *place = new QListWidgetItem(folder, QString::fromLatin1(name));
        place->setData(Qt::UserRole, path);
        sidebar->addItem(place);
    }
    // Focus would make the first place current, and so highlight Home
    // whatever the window shows.
    sidebar->setFocusPolicy(Qt::NoFocus);
    sidebar->setMinimumWidth(0);
    return sidebar;
}

void showCurrentPlace(QListWidget &sidebar, const QString &target)
{
    const QString shown = QFileInfo(target).canonicalFilePath();
    for (int row = 0; row < sidebar.count(); ++row) {
        QListWidgetItem *place = sidebar.item(row);
        // The canonical path of a missing folder is empty; without the first test, a missing
        // target would match a missing place.
        if (!shown.isEmpty() && QFileInfo(place->data(Qt::UserRole).toString()).canonicalFilePath() == shown) {
            sidebar.setCurrentItem(place);
            return;
        }
    }
    sidebar.setCurrentItem(nullptr);
    sidebar.clearSelection();
}

} // namespace finder
