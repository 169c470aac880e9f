#include "desktop/finder/FinderWindow.h"

#include "desktop/finder/FinderSidebar.h"
#include "desktop/finder/FolderListing.h"
#include "platform/appkit/NSImage.h"
#include "platform/appkit/WindowSystemGeometry.h"

#include <QApplication>
#include <QColumnView>
#include <QFileInfo>
#include <QHash>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <utility>

namespace finder {

namespace {

// Long enough for the events of one burst (a new window and its settings) to
// land in one widget update, too short for anyone to notice.
constexpr int kWidgetUpdateDelayMs = 30;

struct ViewButton {
    FourCharCode view;
    const char *name;
    // What a screen reader says of the folder view itself.
    const char *viewName;
};
constexpr ViewButton kViewButtons[] = {{kIconView, "Icons", "Icon view"},
                                       {kListView, "List", "List view"},
                                       {kColumnView, "Columns", "Column view"},
                                       {kFlowView, "Flow", "Flow view"}};

// A view the Finder does not know shows as icons.
const ViewButton &viewButton(FourCharCode view)
{
    for (const ViewButton &button : kViewButtons) {
        if (button.view == view)
            return button;
    }
    return kViewButtons[0];
}

QAbstractItemView *makeFolderViewWidget(FourCharCode view)
{
    if (view == kListView) {
        auto *list = new QTreeView;
        list->setRootIsDecorated(false);
        return list;
    }
    if (view == kColumnView) {
        auto *columns = new QColumnView;
        columns->setSelectionBehavior(QAbstractItemView::SelectRows);
        return columns;
    }
    auto *icons = new QListView;
    icons->setViewMode(QListView::IconMode);
    icons->setResizeMode(QListView::Adjust);
    icons->setIconSize(QSize(48, 48));
    icons->setGridSize(QSize(96, 80));
    // The flow view lays its items out in one row.
    icons->setWrapping(view != kFlowView);
    icons->setFlow(QListView::LeftToRight);
    // An icon is its item's name cell, and selecting it selects the item's
    // whole row, as the list view does (and as a screen reader asks).
    icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    return icons;
}

QAbstractItemView *makeFolderView(FourCharCode view)
{
    QAbstractItemView *folderView = makeFolderViewWidget(view);
    folderView->setAccessibleName(QString::fromLatin1(viewButton(view).viewName));
    return folderView;
}

QIcon loadItemIcon(const QString &path)
{
    const NSImageRef image = platform::iconForFile(path);
    return image ? image->icon() : QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
}

QRect geometryOfBounds(const QDRect &bounds)
{
    return QRect(bounds.left, bounds.top, qMax(1, bounds.right - bounds.left), qMax(1, bounds.bottom - bounds.top));
}

QDRect boundsOfGeometry(const QRect &geometry)
{
    const auto coordinate = [](int value) { return qint16(qBound(-32768, value, 32767)); };
    return desktop::contract::boundedWindowBounds({coordinate(geometry.top()), coordinate(geometry.left()),
                                                   coordinate(geometry.top() + geometry.height()),
                                                   coordinate(geometry.left() + geometry.width())});
}

// Every window shows the same items, so each icon is loaded once.
QIcon itemIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    const auto known = icons.constFind(path);
    return known != icons.cend() ? *known : *icons.insert(path, loadItemIcon(path));
}

} // namespace

FinderWindow::FinderWindow(const desktop::contract::WindowProperties &properties, const QList<ToolbarItem> &items, ItemHandler onItem)
    : m_properties(properties)
    , m_onItem(std::move(onItem))
    , m_toolbarItems(items)
{
    m_widgetUpdate.setSingleShot(true);
    m_widgetUpdate.setInterval(kWidgetUpdateDelayMs);
    connect(&m_widgetUpdate, &QTimer::timeout, this, &FinderWindow::updateWidgets);
    m_properties.bounds = desktop::contract::boundedWindowBounds(m_properties.bounds);
    schedule(Folder | View | ToolbarVisibility | Geometry | Showing);
}

QWidget *FinderWindow::widget() const
{
    return m_window;
}

void FinderWindow::makeWidgets()
{
    m_window = new QMainWindow;
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    // The widgets keep to the bound too, whatever a layout asks of them.
    m_window->setMaximumSize(desktop::contract::kMaxWindowExtent, desktop::contract::kMaxWindowExtent);
    // Where the user puts the window is where it is: the bounds follow, and
    // a copy of the window lands next to it.
    m_geometry = new platform::WindowSystemGeometry(m_window, [this](const QRect &geometry) {
        m_properties.bounds = boundsOfGeometry(geometry);
    });
    m_toolbar = m_window->addToolBar(QString());
    m_toolbar->setAccessibleName(QStringLiteral("Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_splitter = new QSplitter;
    m_splitter->setChildrenCollapsible(true);
    m_folder = new QStandardItemModel(this);
    m_sidebar = makeSidebar();
    connect(m_sidebar, &QListWidget::itemClicked, this, [this](const QListWidgetItem *place) {
        const QFileInfo folder(place->data(Qt::UserRole).toString());
        if (folder.isDir())
            setTarget(folder.canonicalFilePath());
    });
    m_splitter->addWidget(m_sidebar);
    m_window->setCentralWidget(m_splitter);
    showToolbarItems();
    // The window's life is its widgets': closing them deletes this too.
    setParent(m_window);
}

void FinderWindow::setTarget(const QString &folder)
{
    m_properties.target = folder;
    m_selection.clear();
    schedule(Folder);
}

void FinderWindow::setSelection(const QStringList &names)
{
    m_selection = names;
    schedule(Selection);
}

void FinderWindow::setView(FourCharCode view)
{
    m_properties.view = view;
    schedule(View);
}

void FinderWindow::setToolbarVisible(bool visible)
{
    m_properties.toolbarVisible = visible;
    schedule(ToolbarVisibility);
}

void FinderWindow::setSidebarWidth(qint32 width)
{
    m_properties.sidebarWidth = width;
    schedule(Geometry);
}

void FinderWindow::setBounds(const QDRect &bounds)
{
    // Whoever asks, a window is never larger than a window may be: its
    // image would cost width x height x 4 bytes.
    m_properties.bounds = desktop::contract::boundedWindowBounds(bounds);
    schedule(Geometry);
}

void FinderWindow::schedule(unsigned work)
{
    m_pending |= work;
    // Not restarted: a steady stream of changes still shows within the delay.
    if (!m_widgetUpdate.isActive())
        m_widgetUpdate.start();
}

void FinderWindow::updateWidgets()
{
    m_widgetUpdate.stop();
    if (!m_window)
        makeWidgets();
    const unsigned work = std::exchange(m_pending, 0);
    if (work & Folder)
        showFolder();
    if (work & View)
        showView();
    // Listing the folder or making a new view drops what the view selected.
    if (work & (Folder | View | Selection))
        showSelection();
    if (work & ToolbarVisibility)
        m_toolbar->setVisible(m_properties.toolbarVisible);
    if (work & Geometry) {
        m_geometry->setGeometry(geometryOfBounds(m_properties.bounds));
        showSidebarWidth();
    }
    if (work & Showing) {
        m_window->show();
        m_window->raise();
    }
}

void FinderWindow::setToolbarItems(const QList<ToolbarItem> &items)
{
    m_toolbarItems = items;
    if (m_window)
        showToolbarItems();
}

void FinderWindow::showToolbarItems()
{
    m_toolbar->clear();
    for (const ToolbarItem &item : std::as_const(m_toolbarItems)) {
        if (item.identifier == kViewItemIdentifier) {
            for (const ViewButton &button : kViewButtons) {
                const FourCharCode view = button.view;
                m_toolbar->addAction(QString::fromLatin1(button.name), this, [this, view] { setView(view); });
            }
            m_toolbar->addSeparator();
            continue;
        }
        m_toolbar->addAction(itemIcon(item.path), item.name, this, [this, item] {
            // A folder opens in this window; anything else is the Finder's to open.
            const QFileInfo file(item.path);
            if (file.isDir() && file.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0)
                setTarget(file.canonicalFilePath());
            else
                m_onItem(item);
        });
    }
}

bool FinderWindow::clickToolbarItem(const QString &name)
{
    updateWidgets();
    for (QAction *action : m_toolbar->actions()) {
        if (action->text() != name)
            continue;
        if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(action))) {
            button->click();
            return true;
        }
    }
    return false;
}

void FinderWindow::showFolder()
{
    const QString name = QFileInfo(m_properties.target).fileName();
    m_window->setWindowTitle(name.isEmpty() ? m_properties.target : name); // the root folder has no name
    listFolder(*m_folder, m_properties.target);
    showCurrentPlace(*m_sidebar, m_properties.target);
}

void FinderWindow::showView()
{
    QAbstractItemView *view = makeFolderView(m_properties.view);
    view->setModel(m_folder);
    if (auto *list = qobject_cast<QTreeView *>(view)) {
        // Room for a usual name and a date; the kind takes the rest.
        list->setColumnWidth(0, 220);
        list->setColumnWidth(1, 150);
        list->setColumnWidth(2, 70);
    }
    if (m_view)
        delete m_splitter->replaceWidget(1, view);
    else
        m_splitter->addWidget(view);
    m_view = view;
    showSidebarWidth();
}

void FinderWindow::showSelection()
{
    if (!m_view)
        return;
    QItemSelectionModel *selection = m_view->selectionModel();
    selection->clearSelection();
    for (const QString &name : std::as_const(m_selection)) {
        const QList<QStandardItem *> found = m_folder->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        const QModelIndex index = found.first()->index();
        selection->select(index, QItemSelectionModel::Select);
        if (name == m_selection.first()) {
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_view->scrollTo(index);
        }
    }
}

void FinderWindow::showSidebarWidth()
{
    const int width = qMax(0, m_properties.bounds.right - m_properties.bounds.left);
    const int sidebar = qBound(0, int(m_properties.sidebarWidth), width);
    m_splitter->setSizes({sidebar, width - sidebar});
}

} // namespace finder
