/*
 * Drives an application's windows as the desktop would, by sending events in process and reading
 * the replies. The fixture builds two windows, and its controls write a word into a shared list
 * when they are triggered, so a test can tell what really ran. One helper fetches the description
 * as JSON and others pick a window or an element out of it; two more send a press or a row
 * selection and return the error with its words. Selections are mostly checked through a fresh
 * description, so the reading and the acting side are tested against each other.
 */
#include "platform/appkit/UserInterfaceEvents.h"

#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Made once and never deleted, since Qt allows one application object at a time and the tests
// share it. QApplication keeps a reference to argc and uses argv for its whole life, so both are
// static too.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "platform_ui_events_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

AppleEvent event(AEEventID id)
{
    AppleEvent event;
    AECreateAppleEvent(platform::kStandInEventClass, id, nullptr, kAutoGenerateReturnID, kAnyTransactionID, event);
    return event;
}

// A reply without an error number means success, so a missing parameter reads as noErr.
OSErr errorOf(const AppleEvent &reply)
{
    AEDesc number;
    if (AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number) != noErr)
        return noErr;
    return OSErr(platform::scalarOf<qint32>(number, typeSInt32).value_or(0));
}

// A window with what a user meets: a menu bar with a submenu, a separator,
// a disabled and a hidden item; buttons, one disabled and one hidden; a
// check box; and a table. A second window holds one more button.
class UserInterfaceEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed for each test, because TearDown takes the handlers out again.
        platform::installUserInterfaceHandlers();

        // The ampersands mark keyboard mnemonics. The tests expect names without them: "&File" is
        // found as "File".
        QMenu *file = m_window.menuBar()->addMenu(QStringLiteral("&File"));
        QObject::connect(file->addAction(QStringLiteral("&Open")), &QAction::triggered, [this] { m_pressed.append("open"); });
        QMenu *recent = file->addMenu(QStringLiteral("&Recent"));
        QObject::connect(recent->addAction(QStringLiteral("First")), &QAction::triggered, [this] { m_pressed.append("first"); });
        file->addSeparator();
        file->addAction(QStringLiteral("&Close"))->setEnabled(false);
        file->addAction(QStringLiteral("Secret"))->setVisible(false);
        QObject::connect(file->addAction(QStringLiteral("Twice")), &QAction::triggered, [this] { m_pressed.append("twice"); });
        // A second menu shares an item's name with the File menu and with a button.
        QMenu *edit = m_window.menuBar()->addMenu(QStringLiteral("&Edit"));
        QObject::connect(edit->addAction(QStringLiteral("Twice")), &QAction::triggered, [this] { m_pressed.append("twice too"); });
        // Shares its name with the "&Go" button below, so a press of plain "Go" has two
        // candidates.
        QObject::connect(edit->addAction(QStringLiteral("Go")), &QAction::triggered, [this] { m_pressed.append("go item"); });

        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *go = new QPushButton(QStringLiteral("&Go"));
        QObject::connect(go, &QPushButton::clicked, [this] { m_pressed.append("go"); });
        auto *halt = new QPushButton(QStringLiteral("Halt"));
        halt->setEnabled(false);
        auto *ghost = new QPushButton(QStringLiteral("Ghost"));
        // Hidden explicitly, so showing the window later does not show this child with the others.
        ghost->setVisible(false);
        auto *loud = new QCheckBox(QStringLiteral("Loud"));
        loud->setChecked(true);
        m_model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
        setRows({"a", "b", "c"});
        m_table = new QTableView;
        // A table has no text of its own; the tests find it by this accessible name.
        m_table->setAccessibleName(QStringLiteral("Files"));
        m_table->setModel(&m_model);
        // Whole rows are selected, and several at once. The single selection test narrows the mode
        // itself.
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (QWidget *widget : {static_cast<QWidget *>(go), static_cast<QWidget *>(halt), static_cast<QWidget *>(ghost),
                                static_cast<QWidget *>(loud), static_cast<QWidget *>(m_table)})
            layout->addWidget(widget);
        m_window.setCentralWidget(central);
        m_window.setWindowTitle(QStringLiteral("Main"));
        m_window.show();

        // A child of the second window without any layout, to show that a press reaches beyond the
        // first window.
        auto *elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &m_other);
        QObject::connect(elsewhere, &QPushButton::clicked, [this] { m_pressed.append("elsewhere"); });
        m_other.setWindowTitle(QStringLiteral("Other"));
        m_other.show();
    }

    void TearDown() override
    {
        // The handlers are registered outside the fixture and would stay after it, so each of the
        // three events is cleared by its ID.
        AERemoveEventHandler(platform::kStandInEventClass, platform::kDescribeWindowsEventID);
        AERemoveEventHandler(platform::kStandInEventClass, platform::kPressEventID);
        AERemoveEventHandler(platform::kStandInEventClass, platform::kSelectRowsEventID);
    }

    // Replaces the rows and leaves the header labels alone. The first cell is what a selection is
    // matched against; the second is the same in every row. On the first call the model is empty
    // and nothing is removed.
    void setRows(std::initializer_list<const char *> names)
    {
        m_model.removeRows(0, m_model.rowCount());
        for (const char *name : names)
            m_model.appendRow({new QStandardItem(QString::fromUtf8(name)), new QStandardItem(QStringLiteral("1 KB"))});
    }

    // The description is JSON bytes in the reply's direct object. If they are missing or of
    // another type, the result is an empty array, so a test fails on its own checks instead of on
    // a bad access.
    static QJsonArray describe()
    {
        const AppleEvent reply = platform::dispatchAppleEvent(event(platform::kDescribeWindowsEventID));
        AEDesc text;
        EXPECT_EQ(AEGetParamDesc(reply, keyDirectObject, typeWildCard, text), noErr);
        const auto *json = std::get_if<QByteArray>(&text.content);
        return json ? QJsonDocument::fromJson(*json).array() : QJsonArray();
    }

    // Finds a window by its title and gives an empty object when there is none, which callers
    // check with isEmpty().
    static QJsonObject window(const QJsonArray &windows, const QString &title)
    {
        for (const QJsonValue &window : windows) {
            if (window[QStringLiteral("title")] == title)
                return window.toObject();
        }
        return {};
    }

    // The element of that role and name (and menu, when given).
    static QJsonObject element(const QJsonObject &window, const QString &role, const QString &name,
                               const QString &menu = {})
    {
        for (const QJsonValue &element : window[QStringLiteral("elements")].toArray()) {
            // An element without a "menu" entry reads as an empty string here, so the default
            // argument matches buttons, tables and top-level menus, and leaves out an item of the
            // same name inside a menu.
            if (element[QStringLiteral("role")] == role && element[QStringLiteral("name")] == name
                && element[QStringLiteral("menu")].toString() == menu)
                return element.toObject();
        }
        return {};
    }

    // Sends the name as the direct object and returns the error code with the reply's words. The
    // words matter only when the code is not noErr.
    static std::pair<OSErr, QString> press(const QString &name)
    {
        AppleEvent press = event(platform::kPressEventID);
        AEPutParamDesc(press, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(name)->aeDesc());
        const AppleEvent reply = platform::dispatchAppleEvent(press);
        return {errorOf(reply), platform::errorStringOfReply(reply)};
    }

    static std::pair<OSErr, QString> select(const QStringList &texts)
    {
        AppleEvent select = event(platform::kSelectRowsEventID);
        AEDescList list;
        AECreateList(false, list);
        // With no texts the event still carries a list, an empty one, and the tests expect that to
        // clear the selection.
        for (const QString &text : texts)
            AEPutDesc(list, 0, NSAppleEventDescriptor::descriptorWithString(text)->aeDesc());
        AEPutParamDesc(select, keyDirectObject, list);
        const AppleEvent reply = platform::dispatchAppleEvent(select);
        return {errorOf(reply), platform::errorStringOfReply(reply)};
    }

    // Row numbers count from 0 and come from a new description each time, not from the view, so
    // this shows what the desktop would be told.
    static QJsonArray selectedRows()
    {
        return element(window(describe(), QStringLiteral("Main")), QStringLiteral("table"), QStringLiteral("Files"))
            [QStringLiteral("selected")].toArray();
    }

    // Members are constructed in the order they are declared. Moved below m_window, this would let
    // a widget be constructed before QApplication exists, and Qt aborts the process then.
    QApplication &m_application = application(); // before any widget
    QMainWindow m_window;
    QWidget m_other;
    // Destroyed before the window that holds the table; a Qt item view lets go of a model that is
    // destroyed under it.
    QStandardItemModel m_model;
    QTableView *m_table = nullptr;
    QStringList m_pressed;
};

TEST_F(UserInterfaceEvents, DescribesWhatAUserCanSeeAndReach)
{
    const QJsonArray windows = describe();
    // An assertion, as the lookups below make sense only with both windows there.
    ASSERT_EQ(windows.size(), 2);
    const QJsonObject main = window(windows, QStringLiteral("Main"));
    ASSERT_FALSE(main.isEmpty());

    struct Expected {
        const char *role, *name, *menu;
        bool enabled;
    };
    for (const Expected &e : {
             // The menu column is the path of the menu that holds the element. "First" sits in a
             // submenu, so its path is "File > Recent", while "Recent" itself is a menu within
             // "File". Disabled elements are listed too, marked as such.
             Expected{"menu", "File", "", true},
             Expected{"menu item", "Open", "File", true},
             Expected{"menu", "Recent", "File", true},
             Expected{"menu item", "First", "File > Recent", true},
             Expected{"menu item", "Close", "File", false},
             Expected{"button", "Go", "", true},
             Expected{"button", "Halt", "", false},
             Expected{"check box", "Loud", "", true},
         }) {
        const QJsonObject found = element(main, QString::fromUtf8(e.role), QString::fromUtf8(e.name), QString::fromUtf8(e.menu));
        // Must stop the test here: in an empty object "enabled" reads as false, so a missing
        // "Halt" or "Close" would pass the next check.
        ASSERT_FALSE(found.isEmpty()) << e.role << " " << e.name;
        EXPECT_EQ(found[QStringLiteral("enabled")].toBool(), e.enabled) << e.name;
    }
    EXPECT_TRUE(element(main, QStringLiteral("check box"), QStringLiteral("Loud"))[QStringLiteral("checked")].toBool());
    // Hidden things and separators are not there.
    const QByteArray text = QJsonDocument(main).toJson();
    // Searching the window's whole text finds them under whatever role or key they might appear.
    EXPECT_FALSE(text.contains("Secret"));
    EXPECT_FALSE(text.contains("Ghost"));
    EXPECT_FALSE(text.contains("separator"));

    const QJsonObject table = element(main, QStringLiteral("table"), QStringLiteral("Files"));
    EXPECT_EQ(table[QStringLiteral("columns")], QJsonArray({QStringLiteral("Name"), QStringLiteral("Size")}));
    EXPECT_EQ(table[QStringLiteral("rows")].toArray().size(), 3);
    EXPECT_EQ(table[QStringLiteral("rows")][1], QJsonArray({QStringLiteral("b"), QStringLiteral("1 KB")}));
    // An empty array, not a missing entry: a missing one would be undefined and not compare equal.
    EXPECT_EQ(table[QStringLiteral("selected")], QJsonArray());

    EXPECT_FALSE(element(window(windows, QStringLiteral("Other")), QStringLiteral("button"), QStringLiteral("Elsewhere")).isEmpty());
}

TEST_F(UserInterfaceEvents, PressesOnlyWhatIsThereAndEnabled)
{
    struct Case {
        const char *name;
        OSErr error;
        const char *pressed; // what ran, or the error's words
    };
    // A plain "Go" must press the button although the Edit menu has a "Go" as well, and the item
    // is reached by its path. "Twice" is refused because both candidates are menu items, and the
    // error lists their paths. "Recent" opens a submenu and is no item to press. Names with a path
    // are looked up among menu items alone, so their error does not speak of buttons. Hidden
    // things get the same answer as things that do not exist.
    for (const Case &c : {
             Case{"Go", noErr, "go"},
             Case{"File > Open", noErr, "open"},
             Case{"File > Recent > First", noErr, "first"},
             Case{"Elsewhere", noErr, "elsewhere"},
             Case{"Halt", errAEEventFailed, "'Halt' is disabled"},
             Case{"File > Close", errAEEventFailed, "'File > Close' is disabled"},
             Case{"Edit > Go", noErr, "go item"},
             Case{"Edit > Twice", noErr, "twice too"},
             // A menu item by its own name, when no other menu item has it.
             Case{"Open", noErr, "open"},
             Case{"First", noErr, "first"},
             Case{"Close", errAEEventFailed, "'Close' is disabled"},
             Case{"Twice", errAENoSuchObject,
                  "more than one menu item is named 'Twice'; name it with its menu: 'File > Twice', 'Edit > Twice'"},
             Case{"Recent", errAENoSuchObject, "no button or menu item named 'Recent'"},
             Case{"Secret", errAENoSuchObject, "no button or menu item named 'Secret'"},
             Case{"File > Go", errAENoSuchObject, "no menu item named 'File > Go'"},
             Case{"File > Recent", errAENoSuchObject, "no menu item named 'File > Recent'"},
             Case{"File > Secret", errAENoSuchObject, "no menu item named 'File > Secret'"},
             Case{"Ghost", errAENoSuchObject, "no button or menu item named 'Ghost'"},
         }) {
        // Cleared so that each case sees its own press and nothing left from the one before.
        m_pressed.clear();
        const auto [error, words] = press(QString::fromUtf8(c.name));
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error == noErr) {
            // Comparing the whole list also shows that one control ran, and ran once.
            EXPECT_EQ(m_pressed, QStringList{QString::fromUtf8(c.pressed)}) << c.name;
        } else {
            EXPECT_EQ(words, QString::fromUtf8(c.pressed)) << c.name;
            // A refused press must have no effect besides its error.
            EXPECT_TRUE(m_pressed.isEmpty()) << c.name;
        }
    }
}

TEST_F(UserInterfaceEvents, SelectsRowsByTheirFirstCellOrChangesNothing)
{
    // Asked for as c, b, but reported in row order: b is row 1 and c is row 2.
    EXPECT_EQ(select({QStringLiteral("c"), QStringLiteral("b")}).first, noErr);
    EXPECT_EQ(selectedRows(), QJsonArray({1, 2}));
    // The view agrees, and counts two whole rows, not their four cells.
    EXPECT_EQ(m_table->selectionModel()->selectedRows().size(), 2);

    // "a" exists and "zz" does not. One unknown name refuses the whole request, so rows 1 and 2
    // stay selected and row 0 is not added.
    const auto [error, words] = select({QStringLiteral("a"), QStringLiteral("zz")});
    EXPECT_EQ(error, errAENoSuchObject);
    EXPECT_EQ(words, QStringLiteral("no row whose first cell is 'zz'"));
    EXPECT_EQ(selectedRows(), QJsonArray({1, 2}));

    // A new selection replaces the old one: row 0 alone, without rows 1 and 2.
    EXPECT_EQ(select({QStringLiteral("a")}).first, noErr);
    EXPECT_EQ(selectedRows(), QJsonArray({0}));
    EXPECT_EQ(select({}).first, noErr);
    EXPECT_EQ(selectedRows(), QJsonArray());

    // New rows after a look: the answer is the model's, not what was seen before.
    setRows({"x", "y"});
    const QJsonObject table = element(window(describe(), QStringLiteral("Main")), QStringLiteral("table"), QStringLiteral("Files"));
    EXPECT_EQ(table[QStringLiteral("rows")][1][0], QStringLiteral("y"));
    // "y" is row 1 of the new rows. The old rows are gone from the model, so a handler that kept
    // the earlier look would not find it.
    EXPECT_EQ(select({QStringLiteral("y")}).first, noErr);
    EXPECT_EQ(selectedRows(), QJsonArray({1}));
}

TEST_F(UserInterfaceEvents, ASingleSelectionTableRefusesTwoRowsAndKeepsItsSelection)
{
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Gives the table a selection to lose: "c" is row 2, and it must still be there after the
    // refusal.
    ASSERT_EQ(select({QStringLiteral("c")}).first, noErr);
    // Both rows exist, so only the selection mode can refuse them. That is why the error is
    // errAEEventFailed and not errAENoSuchObject, which is for a name that no row has.
    const auto [error, words] = select({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(error, errAEEventFailed);
    EXPECT_EQ(words, QStringLiteral("the table takes only one selected row"));
    EXPECT_EQ(selectedRows(), QJsonArray({2}));
    // Cleared as a click on the view's empty space clears it.
    EXPECT_EQ(select({}).first, noErr);
    EXPECT_EQ(selectedRows(), QJsonArray());
}

} // namespace

// A window that is a table itself (a process list, say) comes out as that
// table with its rows, not as loose cells.
TEST_F(UserInterfaceEvents, AWindowThatIsATableComesOutAsATable)
{
    // A top-level window of its own, and a second view on the fixture's model with a selection
    // apart from the first table's. It is destroyed when the test body ends, before the fixture's
    // model.
    QTableView alone;
    alone.setWindowTitle(QStringLiteral("Alone"));
    alone.setAccessibleName(QStringLiteral("Listing"));
    alone.setModel(&m_model);
    alone.show();
    // The local variable hides the fixture's function of the same name, hence "this->".
    const QJsonObject window = this->window(describe(), QStringLiteral("Alone"));
    ASSERT_FALSE(window.isEmpty());
    const QJsonArray elements = window[QStringLiteral("elements")].toArray();
    // Exactly one element: cells, headers or scroll bars listed beside the table would raise the
    // count. On failure the message prints what was listed.
    ASSERT_EQ(elements.size(), 1) << QJsonDocument(elements).toJson().constData();
    const QJsonObject table = elements.first().toObject();
    EXPECT_EQ(table[QStringLiteral("role")], QStringLiteral("table"));
    EXPECT_EQ(table[QStringLiteral("columns")], QJsonArray({QStringLiteral("Name"), QStringLiteral("Size")}));
    // The three rows SetUp put into the model, each as an array of its cells in column order.
    EXPECT_EQ(table[QStringLiteral("rows")], QJsonArray({QJsonArray({QStringLiteral("a"), QStringLiteral("1 KB")}),
                                                         QJsonArray({QStringLiteral("b"), QStringLiteral("1 KB")}),
                                                         QJsonArray({QStringLiteral("c"), QStringLiteral("1 KB")})}));
}
