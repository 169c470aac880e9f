#include "manager/ManagerWindow.h"

#include "manager/AppController.h"
#include "platform/appkit/TableColumnBinding.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kYesNo = QStringLiteral("BOOLToStringTransformer");
const QString kBlackGrey = QStringLiteral("BOOLToColorTransformer");
constexpr int kVersionColumn = 5;

QList<platform::TableColumnBinding> columns()
{
    const auto flag = [](const QString &title, const QString &key) {
        return platform::TableColumnBinding{title, key, kYesNo, kBlackGrey};
    };
    return {
        {QObject::tr("Path"), QStringLiteral("displayPath"), {}, {}, NSSortComparison::CaseInsensitiveCompare},
        flag(QObject::tr("Exists"), QStringLiteral("exists")),
        flag(QObject::tr("Running"), QStringLiteral("isRunning")),
        flag(QObject::tr("Login Item"), QStringLiteral("isAutolaunched")),
        flag(QObject::tr("In Toolbar"), QStringLiteral("isInToolbar")),
        {QObject::tr("Version"), QStringLiteral("versionString"), {}, {}, NSSortComparison::Compare, QStringLiteral("version")},
    };
}

} // namespace

std::unique_ptr<ManagerWindow> ManagerWindow::load(AppController &controller)
{
    std::unique_ptr<ManagerWindow> window(new ManagerWindow(controller));
    QApplication::setQuitOnLastWindowClosed(controller.applicationShouldTerminateAfterLastWindowClosed());
    window->show();
    controller.awakeFromNib();
    window->updateControls();
    return window;
}

ManagerWindow::ManagerWindow(AppController &controller) : m_controller(controller)
{
    setWindowTitle(tr("Frestle Manager"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    setCentralWidget(central);
    layout->addWidget(buildTable());
    layout->addLayout(buildControls());
    resize(900, 420);

    m_controller.setPathsArrayController(&m_pathsArrayController);
    m_pathsArrayController.bindContent(&m_controller, QStringLiteral("paths"), [this] {
        return m_controller.paths() ? m_controller.paths()->objects() : NSKeyValueCodingList();
    });
    m_model = new platform::ArrayControllerTableModel(m_pathsArrayController, columns(), this);
    m_table->setModel(m_model);
    configureTable();
    // The table's model resets on new rows (it observed first); the view's
    // selection then follows the controller's, which keeps equal rows selected.
    const auto follow = [this] {
        followSelection();
        updateControls();
    };
    m_pathsArrayController.addObserver(this, QStringLiteral("arrangedObjects"), follow);
    m_pathsArrayController.addObserver(this, QStringLiteral("selectionIndexes"), follow);
    const void *query = m_controller.query().get();
    NSNotificationCenter::defaultCenter()->addObserver(this, [this](const NSNotification &) { updateControls(); },
                                                       NSMetadataQueryDidFinishGatheringNotification, query);
}

ManagerWindow::~ManagerWindow()
{
    // The model observes the array controller, a member that ends before the
    // widget base deletes its children.
    delete m_model;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_pathsArrayController.removeObserver(this, QStringLiteral("selectionIndexes"));
    m_pathsArrayController.removeObserver(this, QStringLiteral("arrangedObjects"));
    m_controller.setPathsArrayController(nullptr);
    m_pathsArrayController.unbindContent();
}

QTableView *ManagerWindow::buildTable()
{
    m_table = new QTableView(this);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return m_table;
}

void ManagerWindow::configureTable()
{
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // The controller's first sort key is the version, newest first.
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSortIndicator(kVersionColumn, Qt::DescendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, m_model,
            [this](int column, Qt::SortOrder order) { m_model->sort(column, order); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_selecting)
            return;
        QList<qsizetype> rows;
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            rows.append(index.row());
        m_selecting = true;
        m_pathsArrayController.setSelectionIndexes(rows);
        m_selecting = false;
    });
}

QLayout *ManagerWindow::buildControls()
{
    auto *controls = new QHBoxLayout;
    m_scan = new QPushButton(tr("Scan"), this);
    m_stop = new QPushButton(tr("Stop"), this);
    m_quitCopy = new QPushButton(tr("Quit Copy"), this);
    auto *quitFinder = new QPushButton(tr("Quit and Relaunch Finder"), this);
    auto *activityMonitor = new QPushButton(tr("Open Activity Monitor"), this);
    m_quitCopy->setToolTip(tr("Quits the selected copy of Frestle"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0); // busy: the query cannot say how far it has come
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    m_status = new QLabel(this);

    connect(m_scan, &QPushButton::clicked, this, [this] { perform(&AppController::scanAction); });
    connect(m_stop, &QPushButton::clicked, this, [this] { perform(&AppController::stopAction); });
    connect(m_quitCopy, &QPushButton::clicked, this, [this] { perform(&AppController::quitAction); });
    connect(quitFinder, &QPushButton::clicked, this, [this] { perform(&AppController::quitFinderAction); });
    connect(activityMonitor, &QPushButton::clicked, this, [this] { perform(&AppController::openActivityMonitorAction); });

    controls->addWidget(m_scan);
    controls->addWidget(m_stop);
    controls->addWidget(m_progress);
    controls->addWidget(m_status);
    controls->addStretch();
    controls->addWidget(m_quitCopy);
    controls->addWidget(quitFinder);
    controls->addWidget(activityMonitor);
    return controls;
}

void ManagerWindow::perform(void (AppController::*action)(const void *))
{
    (m_controller.*action)(this);
    updateControls();
}

void ManagerWindow::followSelection()
{
    if (m_selecting)
        return;
    m_selecting = true;
    QItemSelection selection;
    for (const qsizetype row : m_pathsArrayController.selectionIndexes())
        selection.select(m_model->index(int(row), 0), m_model->index(int(row), m_model->columnCount() - 1));
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_selecting = false;
}

void ManagerWindow::updateControls()
{
    const bool gathering = m_controller.query()->isGathering();
    m_progress->setVisible(gathering);
    m_stop->setEnabled(gathering);
    const qsizetype count = m_pathsArrayController.arrangedObjects().size();
    m_status->setText(gathering ? tr("Searching…") : tr("%n copies", nullptr, int(count)));
    m_quitCopy->setEnabled(m_pathsArrayController.selectedObjects().size() == 1);
}
