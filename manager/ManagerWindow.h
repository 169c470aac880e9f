#pragma once
// Frestle Manager's one window: a menu bar with every action and its
// shortcut, the table of copies, a line that says why the last action
// failed (until the next action), buttons for the most used actions, and a
// status line (the number of copies, the count so far while the query
// gathers, a search folder that does not exist). Long lines lose their end
// rather than widen the window past its screen. A control that cannot act
// on the current selection is disabled; the actions still apply their own
// rules when called. Loading it wires the controller's outlet, binds the
// table to "paths" and starts the controller (awakeFromNib).

#include "platform/appkit/NSArrayController.h"

#include <QMainWindow>

#include <memory>

class AppController;
class QAction;
class QLayout;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTableView;

namespace platform {
class ArrayControllerTableModel;
class ElidingLabel;
} // namespace platform

class ManagerWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Creates the window, shows it and starts the controller.
    static std::unique_ptr<ManagerWindow> load(AppController &controller);
    ~ManagerWindow() override;

    QTableView *pathsTableView() const { return m_table; }
    QPushButton *scanButton() const { return m_scanButton; }
    QPushButton *quitCopyButton() const { return m_quitCopyButton; }
    QProgressBar *progress() const { return m_progress; }
    platform::ElidingLabel *status() const { return m_status; }
    // Hidden while the last action succeeded.
    platform::ElidingLabel *failure() const { return m_failure; }

private:
    // What the window's controls need of the selection: an action is
    // enabled when its rule holds for the selected rows (TrashableRow: one
    // existing copy that is not in a Trash already).
    enum class Needs {
        Nothing,
        Gathering,
        AnyRow,
        ExistingRow,
        TrashableRow,
        ExistingNotTheLoginItemRow,
        RunningRow,
        LoginItemRow,
        ToolbarRow
    };

    explicit ManagerWindow(AppController &controller);
    QTableView *buildTable();
    void configureTable();
    void buildMenus();
    QLayout *buildControls();
    void buildFailureLine();
    void showAbout();
    QAction *addMenuAction(QMenu *menu, const QString &text, void (AppController::*action)(const void *), Needs needs,
                       const QList<QKeySequence> &shortcuts = {});
    QPushButton *buttonFor(QAction *action);
    // A row whose state changed is a new row; the selection stays on the
    // copies the user selected, as long as their paths are in the table.
    void keepSelectedCopies();
    void followSelection();
    void updateControls();
    void showFailures();
    QString statusText(bool gathering, qsizetype count) const;
    // What was found, and which search folders are missing.
    QString foundText(qsizetype count) const;
    // Runs an action, then shows the state it left (a stop ends the
    // gathering unannounced).
    void perform(void (AppController::*action)(const void *));

    struct Control {
        QAction *action;
        Needs needs;
        bool (AppController::*available)() const; // null: always there
    };

    AppController &m_controller;
    NSArrayController m_pathsArrayController;
    platform::ArrayControllerTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QProgressBar *m_progress = nullptr;
    platform::ElidingLabel *m_status = nullptr;
    platform::ElidingLabel *m_failure = nullptr;
    QMessageBox *m_about = nullptr;
    QList<Control> m_controls;
    QAction *m_scan = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_quitCopy = nullptr;
    QAction *m_addToAutoLaunch = nullptr;
    QAction *m_reveal = nullptr;
    QAction *m_trash = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_quitCopyButton = nullptr;
    QStringList m_selectedPaths; // as the user last selected them
    bool m_selecting = false;
};
