/*
 * Shows the process list as a read-only table, one row for each process. The constructor sets the
 * table up, starts the timer and fills the rows once; from then on each tick calls refresh(),
 * which reads the whole list again and replaces every cell.
 */
#include "desktop/activitymonitor/ProcessTable.h"

#include "desktop/session/ProcessList.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>

namespace desktop {

namespace {
// The order must match the header labels in the constructor; ColumnCount stays last to give their
// number.
enum Column { Name, Pid, Identifier, Path, ColumnCount };
}

ProcessTable::ProcessTable(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({tr("Process Name"), tr("PID"), tr("Bundle Identifier"), tr("Location")});
    setAccessibleName(tr("Processes"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setShowGrid(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ProcessTable::refresh);
    m_refreshTimer.start(2000);
    // The timer first fires after two seconds, so without this call the window would open empty.
    refresh();
}

void ProcessTable::refresh()
{
    const QJsonArray processes = processListJson();
    // Shrinking the count deletes the surplus rows with their items.
    setRowCount(int(processes.size()));
    for (int row = 0; row < processes.size(); ++row) {
        const QJsonObject process = processes[row].toObject();
        const QString path = process[QStringLiteral("bundlePath")].toString();
        const QString name = path.isEmpty() ? tr("(no bundle)") : QFileInfo(path).completeBaseName();
        // The table owns its items and deletes the one that a new item replaces.
        setItem(row, Name, new QTableWidgetItem(name));
        auto *pid = new QTableWidgetItem;
        // Set as a number, not as text, so the cell's data stays an integer.
        pid->setData(Qt::DisplayRole, process[QStringLiteral("pid")].toInt());
        setItem(row, Pid, pid);
        setItem(row, Identifier, new QTableWidgetItem(process[QStringLiteral("bundleIdentifier")].toString()));
        setItem(row, Path, new QTableWidgetItem(path));
    }
}

} // namespace desktop
