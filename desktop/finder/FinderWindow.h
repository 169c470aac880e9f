#pragma once
// One Finder window: a toolbar, a sidebar and a view of the target folder.
// The window's properties are its model; every change goes through a setter that
// updates the state at once and leaves the widgets to a coalesced update on
// the event loop, so that an event's reply never waits for widget work. A
// move or resize the user makes through the window manager changes the
// bounds too, as it changes the window. The
// widgets themselves are made by the first update, so a new window costs an
// event nothing but its state; once made, they own the model, and closing
// them ends the window.

#include "desktop/contract/WindowProperties.h"
#include "desktop/finder/ToolbarItems.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractItemView;
class QListWidget;
class QMainWindow;
class QSplitter;
class QStandardItemModel;
class QToolBar;

namespace platform {
class WindowSystemGeometry;
}

namespace finder {

class FinderWindow : public QObject
{
public:
    // Called for a click on a file item of the toolbar.
    using ItemHandler = std::function<void(const ToolbarItem &item)>;

    FinderWindow(const desktop::contract::WindowProperties &properties, const QList<ToolbarItem> &items,
                 ItemHandler onItem);

    // What the Finder answers for the window.
    const desktop::contract::WindowProperties &properties() const { return m_properties; }

    void setTarget(const QString &folder);
    void setView(FourCharCode view);
    void setToolbarVisible(bool visible);
    void setSidebarWidth(qint32 width);
    void setBounds(const QDRect &bounds);
    void setToolbarItems(const QList<ToolbarItem> &items);

    // The names of the items selected in the target folder, in the order
    // they were selected; a new target clears it.
    void setSelection(const QStringList &names);
    const QStringList &selection() const { return m_selection; }

    // Clicks the toolbar button of that name, as a user would; false when
    // there is none.
    bool clickToolbarItem(const QString &name);

    // Brings the widgets up to the state now, making them if need be, as a
    // snapshot needs them.
    void updateWidgets();
    // The window's widgets; nullptr until the first widget update.
    QWidget *widget() const;

private:
    enum PendingWork : unsigned { Folder = 1, View = 2, ToolbarVisibility = 4, Geometry = 8, Showing = 16, Selection = 32 };

    void schedule(unsigned work);
    void makeWidgets();
    void showToolbarItems();
    void showFolder();
    void showView();
    void showSidebarWidth();
    void showSelection();

    desktop::contract::WindowProperties m_properties;
    ItemHandler m_onItem;
    QList<ToolbarItem> m_toolbarItems;
    QStringList m_selection;
    QMainWindow *m_window = nullptr;
    platform::WindowSystemGeometry *m_geometry = nullptr;
    QToolBar *m_toolbar = nullptr;
    QSplitter *m_splitter = nullptr;
    QListWidget *m_sidebar = nullptr;
    QStandardItemModel *m_folder = nullptr;
    QAbstractItemView *m_view = nullptr;
    QTimer m_widgetUpdate;
    unsigned m_pending = 0;
};

} // namespace finder
