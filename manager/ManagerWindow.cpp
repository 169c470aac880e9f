/*
 * Shows the controller's list of copies in a table and turns menu items, shortcuts and buttons
 * into calls on the controller. Rows travel from the controller's "paths" through
 * m_pathsArrayController and m_model to the table, and a selection made in the table travels back
 * the same way. Each command runs through perform(), which then refreshes the enabled states, the
 * status line and the failure line. Two pieces of state tie the selection together: m_selecting
 * stops the two directions from answering each other, and m_selectedPaths remembers the user's
 * choice by path while rows are replaced. The menus have to exist before the buttons, and the
 * model before the table is configured.
 */
#include "manager/ManagerWindow.h"

#include "manager/AppController.h"
#include "platform/appkit/ElidingLabel.h"
#include "platform/appkit/TableColumnBinding.h"
#include "platform/files/Trash.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/metadata/SearchScope.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kYesNo = QStringLiteral("BOOLToStringTransformer");
const QString kBlackGrey = QStringLiteral("BOOLToColorTransformer");
// Index into the list that columns() returns, counted from 0 at Path; adding or moving a column
// there means changing this too, or the sort arrow lands on the wrong header.
constexpr int kVersionColumn = 5;
constexpr QSize kWindowSize(900, 420);

// The keys are those PathObject::valueForKey() answers. Version shows "versionString" but is the
// one column that names a second key, "version".
QList<platform::TableColumnBinding> columns()
{
    const auto flag = [](const QString &title, const QString &key) {
        return platform::TableColumnBinding{title, key, kYesNo, kBlackGrey, NSSortComparison::Compare, {}};
    };
    return {
        {QObject::tr("Path"), QStringLiteral("displayPath"), {}, {}, NSSortComparison::CaseInsensitiveCompare, {}},
        flag(QObject::tr("Exists"), QStringLiteral("exists")),
        flag(QObject::tr("Running"), QStringLiteral("isRunning")),
        flag(QObject::tr("Login Item"), QStringLiteral("isAutolaunched")),
        flag(QObject::tr("In Toolbar"), QStringLiteral("isInToolbar")),
        {QObject::tr("Version"), QStringLiteral("versionString"), {}, {}, NSSortComparison::Compare, QStringLiteral("version")},
    };
}

QString copiesText(qsizetype count)
{
    return count == 1 ? QObject::tr("1 copy") : QObject::tr("%1 copies").arg(count);
}

// The folders the search was narrowed to that are not there: it finds
// nothing in them, which "0 copies" would not tell.
QStringList missingSearchFolders()
{
    // Read anew from the environment and the disk on each call, so a folder created while the
    // window is open drops out of the list at the next refresh.
    QStringList missing;
    for (const std::string &folder : platform::scopeFoldersFromEnvironment()) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(folder));
        // isDir() is also false for a plain file, so a search folder that names a file is reported
        // as not existing too.
        if (!QFileInfo(path).isDir())
            missing.append(path);
    }
    return missing;
}

} // namespace

// The window is shown before the controller starts, so whatever the start changes arrives at
// observers that are already in place.
std::unique_ptr<ManagerWindow> ManagerWindow::load(AppController &controller)
{
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ManagerWindow> window(new ManagerWindow(controller));
    QApplication::setQuitOnLastWindowClosed(controller.applicationShouldTerminateAfterLastWindowClosed());
    window->show();
    controller.awakeFromNib();
    // The window listens only for the end of the gathering; its beginning has to be shown by this
    // call.
    window->updateControls();
    window->showFailures(); // the first reads of the preferences, the start of the search
    return window;
}

// The order matters: buildControls() makes its buttons from actions that buildMenus() creates, and
// configureTable() needs the selection model and the header sections that exist only once the
// table has its model.
ManagerWindow::ManagerWindow(AppController &controller) : m_controller(controller)
{
    setWindowTitle(tr("Frestle Manager"));
    setWindowIcon(QIcon(QStringLiteral(":/manager/frestle1.png")));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    setCentralWidget(central);
    layout->addWidget(buildTable());
    buildFailureLine();
    layout->addWidget(m_failure);
    buildMenus();
    layout->addLayout(buildControls());
    // A screen smaller than the window's usual size gets a smaller window.
    resize(kWindowSize.boundedTo(screen()->availableGeometry().size()));

    m_controller.setPathsArrayController(&m_pathsArrayController);
    // Before the controller has a list, paths() is null and the table is given an empty one.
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
    // The remembered paths are turned into row numbers first, and only then does the view copy the
    // controller's selection; the other way round it would briefly show the old row numbers on new
    // rows.
    m_pathsArrayController.addObserver(this, QStringLiteral("arrangedObjects"), [this, follow] {
        keepSelectedCopies();
        follow();
    });
    m_pathsArrayController.addObserver(this, QStringLiteral("selectionIndexes"), follow);
    // Limits the notification to this controller's own query. The pointer is taken once, so the
    // observer stays tied to the query that exists now.
    const void *query = m_controller.query().get();
    NSNotificationCenter::defaultCenter()->addObserver(this, [this](const NSNotification &) { updateControls(); },
                                                       NSMetadataQueryDidFinishGatheringNotification, query);
}

// The controller is held by reference and must outlive the window, since it is still called here.
ManagerWindow::~ManagerWindow()
{
    // The model observes the array controller, a member that ends before the
    // widget base deletes its children.
    delete m_model;
    // The callbacks registered in the constructor capture this window, so they are withdrawn while
    // its members still exist.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_pathsArrayController.removeObserver(this, QStringLiteral("selectionIndexes"));
    m_pathsArrayController.removeObserver(this, QStringLiteral("arrangedObjects"));
    // The controller would otherwise keep a pointer to an array controller that ends with this
    // window.
    m_controller.setPathsArrayController(nullptr);
    m_pathsArrayController.unbindContent();
}

QTableView *ManagerWindow::buildTable()
{
    m_table = new QTableView(this);
    m_table->setAccessibleName(tr("Copies of Frestle"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, though most actions are enabled only for exactly one;
    // see updateControls().
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    // A long path loses its middle, so that the bundle's own folder stays in
    // sight; the whole path is the cell's tooltip.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return m_table;
}

// Runs once, after setModel(): a table without a model has no selection model to connect to and no
// column 0 to stretch.
void ManagerWindow::configureTable()
{
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Path takes the width that the other columns, sized to their contents, leave over.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // The controller's first sort key is the version, newest first.
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // Set before the signal is connected, so that placing the arrow does not itself start a sort.
    header->setSortIndicator(kVersionColumn, Qt::DescendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, m_model,
            [this](int column, Qt::SortOrder order) { m_model->sort(column, order); });
    // The direction from the table to the controller. followSelection() changes the same selection
    // model, and its changes are turned away by m_selecting.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_selecting)
            return;
        QList<qsizetype> rows;
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            rows.append(index.row());
        // selectedRows() promises no order; rows picked as 3 and then 1 are handed over as 1, 3.
        std::sort(rows.begin(), rows.end());
        // Setting the indexes calls back the "selectionIndexes" observer. With the flag up,
        // followSelection() returns at once and leaves the table alone, while updateControls()
        // still runs.
        m_selecting = true;
        m_pathsArrayController.setSelectionIndexes(rows);
        m_selecting = false;
        // Recorded only here, after a change made in the table, so selections set by the program
        // never overwrite what the user chose.
        m_selectedPaths.clear();
        for (const auto &row : m_controller.selectedRows())
            m_selectedPaths.append(row->path);
    });
}

// Every action made here is entered in m_controls, which is what lets updateControls() enable and
// disable it.
QAction *ManagerWindow::addMenuAction(QMenu *menu, const QString &text, void (AppController::*action)(const void *),
                                  Needs needs, const QList<QKeySequence> &shortcuts)
{
    QAction *item = menu->addAction(text);
    item->setShortcuts(shortcuts);
    connect(item, &QAction::triggered, this, [this, action] { perform(action); });
    // The extra condition starts as null. A caller that needs one sets it through
    // m_controls.last(), which has to happen right after this call, before another action is
    // added.
    m_controls.append({item, needs, nullptr});
    return item;
}

void ManagerWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_scan = addMenuAction(file, tr("&Scan"), &AppController::scanAction, Needs::Nothing, {QKeySequence::Refresh, QKeySequence(tr("Ctrl+R"))});
    m_stop = addMenuAction(file, tr("S&top"), &AppController::stopAction, Needs::Gathering, {QKeySequence(Qt::Key_Escape)});
    file->addSeparator();
    // Added without addMenuAction(), so it is not in m_controls and stays enabled whatever is
    // selected. It closes the window; whether the program ends with it follows from the setting
    // made in load().
    QAction *close = file->addAction(tr("&Quit Frestle Manager"));
    close->setShortcuts(QKeySequence::Quit);
    connect(close, &QAction::triggered, this, &QWidget::close);

    // The menu of what acts on the selected copy of Frestle is named after it,
    // never "Copy", which everyone reads as the clipboard's.
    QMenu *frestle = menuBar()->addMenu(tr("F&restle"));
    m_addToAutoLaunch = addMenuAction(frestle, tr("Make &Login Item"), &AppController::addToAutoLaunchAction,
                                      Needs::ExistingNotTheLoginItemRow, {QKeySequence(tr("Ctrl+L"))});
    addMenuAction(frestle, tr("Remove from Login &Items"), &AppController::unAutoLaunchAction, Needs::LoginItemRow,
              {QKeySequence(tr("Ctrl+Shift+L"))});
    addMenuAction(frestle, tr("Remove from Finder &Toolbar"), &AppController::unToolbarAction, Needs::ToolbarRow);
    frestle->addSeparator();
    m_quitCopy = addMenuAction(frestle, tr("&Quit Copy"), &AppController::quitAction, Needs::RunningRow, {QKeySequence(tr("Ctrl+K"))});
    m_reveal = addMenuAction(frestle, tr("&Reveal in Finder"), &AppController::revealAction, Needs::AnyRow,
                         {QKeySequence(tr("Ctrl+Shift+R"))});
    // Applies to the Reveal action just added: it needs a selected row and also canReveal().
    m_controls.last().available = &AppController::canReveal;
    addMenuAction(frestle, tr("S&wap Icon"), &AppController::swapIconAction, Needs::ExistingRow, {QKeySequence(tr("Ctrl+I"))});
    frestle->addSeparator();
    m_trash = addMenuAction(frestle, tr("Move to Tras&h"), &AppController::trashAction, Needs::TrashableRow,
                        {QKeySequence(QKeySequence::Delete)});
    m_controls.last().available = &AppController::canMoveToTrash;
    addMenuAction(frestle, tr("&Delete Immediately"), &AppController::deleteAction, Needs::ExistingRow,
              {QKeySequence(tr("Shift+Del"))});

    QMenu *finder = menuBar()->addMenu(tr("F&inder"));
    addMenuAction(finder, tr("&Quit and Relaunch Finder"), &AppController::quitFinderAction, Needs::Nothing);

    QMenu *system = menuBar()->addMenu(tr("S&ystem"));
    addMenuAction(system, tr("Open &Activity Monitor"), &AppController::openActivityMonitorAction, Needs::Nothing);
    addMenuAction(system, tr("Show A&ccounts"), &AppController::showAccountsAction, Needs::Nothing);
    m_controls.last().available = &AppController::canRunScripts;
    addMenuAction(system, tr("&Log Out"), &AppController::logOutAction, Needs::Nothing);
    m_controls.last().available = &AppController::canRunScripts;

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *about = help->addAction(tr("&About Frestle Manager"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &ManagerWindow::showAbout);
}

// The box is built on first use and kept as a child of the window; later calls show the same one
// again and bring it to the front.
void ManagerWindow::showAbout()
{
    // Not modal: a press from the desktop's hands returns while it shows,
    // and the window behind stays usable.
    if (!m_about) {
        m_about = new QMessageBox(QMessageBox::Information, tr("About Frestle Manager"),
                                  tr("Frestle Manager\nVersion %1").arg(QStringLiteral(FRESTLE_VERSION)), QMessageBox::Ok,
                                  this);
        m_about->setIconPixmap(windowIcon().pixmap(64));
        m_about->setModal(false);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void ManagerWindow::buildFailureLine()
{
    m_failure = new platform::ElidingLabel(this);
    m_failure->setAccessibleDescription(tr("Why the last action failed"));
    // A changed copy of the label's own palette is set back, so only the text colour differs from
    // the rest of the window.
    QPalette palette = m_failure->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    m_failure->setPalette(palette);
    m_failure->hide();
}

// The button is a second face of the action: a click triggers the action and so goes through
// perform() like the menu item. Text and tooltip are copied once; only the enabled state is kept
// in step afterwards.
QPushButton *ManagerWindow::buttonFor(QAction *action)
{
    // Drops the menu's mnemonic mark, so that "Move to Tras&h" reads "Move to Trash" and the
    // button claims no Alt key of its own.
    auto *button = new QPushButton(QString(action->text()).remove(QLatin1Char('&')), this);
    button->setToolTip(action->toolTip());
    // The changed signal reports later changes only, so the present state is copied here.
    button->setEnabled(action->isEnabled());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

// Needs the actions from buildMenus(): buttonFor() reads each one straight away, and a null action
// would crash.
QLayout *ManagerWindow::buildControls()
{
    auto *controls = new QHBoxLayout;
    m_scanButton = buttonFor(m_scan);
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(tr("Searching"));
    m_progress->setRange(0, 0); // busy: the query cannot say how far it has come
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    // The label's text is its accessible name: what a screen reader reads;
    // the description tells it from the line of a failure.
    m_status = new platform::ElidingLabel(this);
    m_status->setAccessibleDescription(tr("Search status"));
    m_quitCopyButton = buttonFor(m_quitCopy);

    controls->addWidget(m_scanButton);
    controls->addWidget(buttonFor(m_stop));
    controls->addWidget(m_progress);
    // The status takes the room the buttons leave, and no more.
    controls->addWidget(m_status, 1);
    controls->addWidget(buttonFor(m_addToAutoLaunch));
    controls->addWidget(m_quitCopyButton);
    controls->addWidget(buttonFor(m_reveal));
    controls->addWidget(buttonFor(m_trash));
    return controls;
}

// Old failures are cleared before the action runs, so what showFailures() finds afterwards belongs
// to this action alone. The window passes itself as the sender.
void ManagerWindow::perform(void (AppController::*action)(const void *))
{
    m_controller.clearFailures();
    (m_controller.*action)(this);
    updateControls();
    showFailures();
}

void ManagerWindow::showFailures()
{
    // Several failures become one line, separated by spaces; none gives an empty text, which hides
    // the line.
    const QString text = m_controller.failures().join(QLatin1Char(' '));
    m_failure->setFullText(text);
    m_failure->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Said aloud at once, as an alert is, not only when the user comes
        // by; again when the same action fails again.
        QAccessibleEvent alert(m_failure, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// Looks up the remembered paths in the new arrangement, since row numbers mean nothing after a
// sort or a change of rows. With /a remembered and the rows now /b, /a, index 1 is selected. A
// path that has gone is not selected but stays remembered, so the copy is selected again if it
// returns before the user selects something else.
void ManagerWindow::keepSelectedCopies()
{
    // With nothing remembered, the controller's own selection is left as it is.
    if (m_selectedPaths.isEmpty())
        return;
    QList<qsizetype> indexes;
    const NSKeyValueCodingList arranged = m_pathsArrayController.arrangedObjects();
    for (qsizetype index = 0; index < arranged.size(); ++index) {
        if (m_selectedPaths.contains(arranged.at(index)->valueForKey(QStringLiteral("path")).toString()))
            indexes.append(index);
    }
    m_pathsArrayController.setSelectionIndexes(indexes);
}

// The direction from the controller to the table. It does nothing while a change from the table is
// being passed on, as the table already shows that selection.
void ManagerWindow::followSelection()
{
    if (m_selecting)
        return;
    m_selecting = true;
    QItemSelection selection;
    // Each range spans the first to the last column, because the selection model works on cells
    // and selectedRows() reports only rows selected in full.
    for (const qsizetype row : m_pathsArrayController.selectionIndexes())
        selection.select(m_model->index(int(row), 0), m_model->index(int(row), m_model->columnCount() - 1));
    // Replaces the whole selection; an empty one therefore clears the table.
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_selecting = false;
}

// While gathering, only the running count is shown; missing and unreadable folders are mentioned
// once it is over. Three copies and two unreadable folders then give "3 copies; 2 folders could
// not be read, so the list may be incomplete".
QString ManagerWindow::statusText(bool gathering, qsizetype count) const
{
    if (gathering)
        return count == 1 ? tr("Searching… 1 copy so far") : tr("Searching… %1 copies so far").arg(count);
    const QString found = foundText(count);
    // Copies inside folders this user may not read cannot be found at all.
    const qsizetype unreadable = platform::unreadableFolderCount(*m_controller.query());
    if (unreadable == 0)
        return found;
    // Both values go into one arg() call: the found text can hold folder names, and a "%2" in such
    // a name would be replaced by a second, chained call.
    return unreadable == 1 ? tr("%1; 1 folder could not be read, so the list may be incomplete").arg(found)
                           : tr("%1; %2 folders could not be read, so the list may be incomplete")
                                 .arg(found, QString::number(unreadable));
}

QString ManagerWindow::foundText(qsizetype count) const
{
    const QStringList missing = missingSearchFolders();
    if (missing.isEmpty())
        return copiesText(count);
    const QString folders = missing.join(QStringLiteral(", "));
    // With no copies, the missing folders are the whole message; otherwise they follow the count,
    // as in "3 copies; the search folder /a does not exist".
    if (count == 0)
        return missing.size() == 1 ? tr("The search folder %1 does not exist").arg(folders)
                                   : tr("The search folders %1 do not exist").arg(folders);
    return missing.size() == 1 ? tr("%1; the search folder %2 does not exist").arg(copiesText(count), folders)
                               : tr("%1; the search folders %2 do not exist").arg(copiesText(count), folders);
}

// Recomputes everything from the controller's current state, so it can be called at any time and
// in any number. It runs after each action, on changes of rows or selection, and when the query
// finishes gathering.
void ManagerWindow::updateControls()
{
    const bool gathering = m_controller.query()->isGathering();
    m_progress->setVisible(gathering);
    m_status->setFullText(statusText(gathering, m_pathsArrayController.arrangedObjects().size()));

    const QList<std::shared_ptr<const PathObject>> rows = m_controller.selectedRows();
    // Null unless exactly one row is selected, so the rules below that test it fail for none and
    // for several. With two rows selected, Reveal can stay enabled while Quit Copy cannot. The
    // pointer is borrowed from rows, which keeps the object alive to the end of the function.
    const PathObject *one = rows.size() == 1 ? rows.first().get() : nullptr;
    for (const Control &control : std::as_const(m_controls)) {
        bool enabled = false;
        switch (control.needs) {
        case Needs::Nothing: enabled = true; break;
        case Needs::Gathering: enabled = gathering; break;
        case Needs::AnyRow: enabled = !rows.isEmpty(); break;
        case Needs::ExistingRow: enabled = one && one->exists; break;
        case Needs::TrashableRow: enabled = one && one->exists && !platform::liesInTrash(one->path); break;
        case Needs::ExistingNotTheLoginItemRow: enabled = one && one->exists && !m_controller.isTheLoginItem(*one); break;
        // Tests whether a psn is present, not what its value is.
        case Needs::RunningRow: enabled = one && one->psn; break;
        case Needs::LoginItemRow: enabled = one && one->autolaunchItem; break;
        case Needs::ToolbarRow: enabled = one && one->toolbarItem; break;
        }
        // The extra condition is asked only when the selection already fits. A disabled action
        // ignores its shortcut as well, and its button follows through the changed signal.
        control.action->setEnabled(enabled && (!control.available || (m_controller.*control.available)()));
    }
}
