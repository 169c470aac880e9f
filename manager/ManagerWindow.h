#pragma once
// Frestle Manager's one window: the table of copies, a busy indicator while
// the query gathers, and the controls wired to the controller's actions.
// Loading it wires the controller's outlet, binds the table to "paths" and
// starts the controller (awakeFromNib).

#include "platform/appkit/NSArrayController.h"

#include <QMainWindow>

#include <memory>

class AppController;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QTableView;

namespace platform {
class ArrayControllerTableModel;
}

class ManagerWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Creates the window, shows it and starts the controller.
    static std::unique_ptr<ManagerWindow> load(AppController &controller);
    ~ManagerWindow() override;

    QTableView *pathsTableView() const { return m_table; }
    QPushButton *scanButton() const { return m_scan; }
    QPushButton *quitCopyButton() const { return m_quitCopy; }
    QProgressBar *progress() const { return m_progress; }

private:
    explicit ManagerWindow(AppController &controller);
    QTableView *buildTable();
    void configureTable();
    QLayout *buildControls();
    void followSelection();
    void updateControls();
    // Runs an action, then shows the query's state (a stop ends the gathering unannounced).
    void perform(void (AppController::*action)(const void *));

    AppController &m_controller;
    NSArrayController m_pathsArrayController;
    platform::ArrayControllerTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_scan = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_quitCopy = nullptr;
    bool m_selecting = false;
};
