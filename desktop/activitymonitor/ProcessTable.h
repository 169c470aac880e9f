#pragma once
// Activity Monitor's window: the desktop's applications as the Process
// Manager walks them, refreshed every two seconds.

#include <QTableWidget>
#include <QTimer>

namespace desktop {

class ProcessTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit ProcessTable(QWidget *parent = nullptr);

    // Reads the process list again.
    void refresh();

private:
    QTimer m_refreshTimer;
};

} // namespace desktop
