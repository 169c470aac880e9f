#include "platform/appkit/UserInterfaceEvents.h"

#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace platform {

namespace {

constexpr DescType typeUTF8Text = fourCharCode("utf8");

// Our windows hold a few dozen elements; the bound only keeps a runaway
// widget tree from making the reply, or the walk, grow without end.
constexpr int kMaxElements = 20000;

// One element met on a walk, with the path of menus that holds it.
struct Element {
    QAccessibleInterface *interface;
    QString menuPath;
};

enum class Visit { Children, SkipChildren, Stop };

QList<QWidget *> windowsFrontToBack()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            windows.append(widget);
    }
    std::stable_partition(windows.begin(), windows.end(), [](const QWidget *window) { return window->isActiveWindow(); });
    return windows;
}

QString nameOf(QAccessibleInterface *interface)
{
    return interface->text(QAccessible::Name);
}

// A menu bar's entries and a menu's items that open a menu of their own
// have that menu as their one child.
QAccessibleInterface *submenuOf(QAccessibleInterface *interface)
{
    if (interface->role() != QAccessible::MenuItem || interface->childCount() != 1)
        return nullptr;
    QAccessibleInterface *child = interface->child(0);
    return child && child->role() == QAccessible::PopupMenu ? child : nullptr;
}

// Walks a window's accessible tree in order, depth first, without recursion.
// Menus are entered although they are not shown: their items are what a
// user reaches by opening them. Hidden widgets and hidden actions are not.
void walk(QWidget *window, const std::function<Visit(const Element &)> &visitor)
{
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return;
    std::vector<Element> stack{{root, QString()}};
    int visited = 0;
    while (!stack.empty() && visited++ < kMaxElements) {
        const Element element = stack.back();
        stack.pop_back();
        QAccessibleInterface *interface = element.interface;
        if (!interface || !interface->isValid())
            continue;
        const QAccessible::Role role = interface->role();
        if (role == QAccessible::MenuItem) {
            const auto *action = qobject_cast<QAction *>(interface->object());
            if (action && !action->isVisible())
                continue;
        } else if (role != QAccessible::PopupMenu && interface->state().invisible) {
            continue;
        }
        const Visit next = role == QAccessible::PopupMenu ? Visit::Children : visitor(element);
        if (next == Visit::Stop)
            return;
        if (next == Visit::SkipChildren)
            continue;
        // A menu's items carry the path of menus down to them.
        if (QAccessibleInterface *submenu = submenuOf(interface)) {
            const QString name = nameOf(interface);
            stack.push_back({submenu, element.menuPath.isEmpty() ? name : element.menuPath + kMenuPathSeparator + name});
            continue;
        }
        for (int index = interface->childCount() - 1; index >= 0; --index)
            stack.push_back({interface->child(index), element.menuPath});
    }
}

void walkWindows(const std::function<Visit(const Element &)> &visitor)
{
    bool stopped = false;
    for (QWidget *window : windowsFrontToBack()) {
        walk(window, [&](const Element &element) {
            const Visit next = visitor(element);
            stopped = next == Visit::Stop;
            return next;
        });
        if (stopped)
            return;
    }
}

// "PushButton" -> "push button".
QString roleText(QAccessible::Role role)
{
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    if (!key)
        return QStringLiteral("role %1").arg(int(role));
    QString words;
    for (const char *c = key; *c; ++c) {
        const QChar character = QLatin1Char(*c);
        if (character.isUpper() && !words.isEmpty())
            words += QLatin1Char(' ');
        words += character.toLower();
    }
    return words;
}

// Roles a user acts on or reads, listed even without a name so that a
// control someone forgot to name shows up as such.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuBar:
    case QAccessible::ToolBar:
    case QAccessible::StaticText:
        return true;
    default:
        return false;
    }
}

bool isTable(QAccessibleInterface *interface)
{
    return interface->tableInterface() != nullptr;
}

// A table's interface keeps the interfaces of the cells it gave out, and
// hears of a new model only while a screen reader listens. Told of a reset
// before each look, it answers from the model as it is now.
QAccessibleTableInterface *freshTable(QAccessibleInterface *interface)
{
    QAccessibleTableInterface *table = interface->tableInterface();
    QAccessibleTableModelChangeEvent reset(interface->object(), QAccessibleTableModelChangeEvent::ModelReset);
    table->modelChange(&reset);
    return table;
}

QJsonObject tableJson(QAccessibleInterface *interface)
{
    QAccessibleTableInterface *table = freshTable(interface);
    QJsonArray columns;
    for (int column = 0; column < table->columnCount(); ++column)
        columns.append(table->columnDescription(column));
    QJsonArray rows;
    QJsonArray selected;
    for (int row = 0; row < table->rowCount(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            cells.append(cell ? cell->text(QAccessible::Name) : QString());
        }
        rows.append(cells);
        if (table->isRowSelected(row))
            selected.append(row);
    }
    return {{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}, {QStringLiteral("selected"), selected}};
}

QJsonObject elementJson(const Element &element)
{
    QAccessibleInterface *interface = element.interface;
    const QAccessible::State state = interface->state();
    const bool isMenu = submenuOf(interface) != nullptr;
    QJsonObject json{
        {QStringLiteral("role"), isMenu ? QStringLiteral("menu") : roleText(interface->role())},
        {QStringLiteral("name"), nameOf(interface)},
        {QStringLiteral("enabled"), !state.disabled},
    };
    if (const QString description = interface->text(QAccessible::Description); !description.isEmpty())
        json.insert(QStringLiteral("description"), description);
    if (!element.menuPath.isEmpty())
        json.insert(QStringLiteral("menu"), element.menuPath);
    if (state.checkable)
        json.insert(QStringLiteral("checked"), bool(state.checked));
    if (isTable(interface)) {
        const QJsonObject table = tableJson(interface);
        for (auto entry = table.begin(); entry != table.end(); ++entry)
            json.insert(entry.key(), entry.value());
    }
    return json;
}

QJsonArray describeWindows()
{
    QJsonArray windows;
    for (QWidget *window : windowsFrontToBack()) {
        QJsonArray elements;
        walk(window, [&](const Element &element) {
            QAccessibleInterface *interface = element.interface;
            // A window is no element of its own, unless it is a table
            // itself: then its rows are what it shows.
            if (interface->object() == window && !isTable(interface))
                return Visit::Children;
            const QAccessible::Role role = interface->role();
            if (role == QAccessible::Separator)
                return Visit::SkipChildren;
            if (isTable(interface)) {
                elements.append(elementJson(element));
                return Visit::SkipChildren; // its cells and headers are in its entry
            }
            if (role == QAccessible::MenuItem || !nameOf(interface).isEmpty() || isControl(role))
                elements.append(elementJson(element));
            return Visit::Children;
        });
        windows.append(QJsonObject{
            {QStringLiteral("title"), window->windowTitle()},
            {QStringLiteral("active"), window->isActiveWindow()},
            {QStringLiteral("elements"), elements},
        });
    }
    return windows;
}

OSErr fail(AppleEvent &reply, OSErr error, const QString &message)
{
    AEPutParamDesc(reply, keyErrorString, NSAppleEventDescriptor::descriptorWithString(message)->aeDesc());
    return error;
}

std::optional<QString> textOf(const AEDesc &desc)
{
    if (desc.descriptorType != typeUnicodeText)
        return std::nullopt;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(AEDesc(desc))->stringValue();
}

// What a press names: the element, or why there is none (an error and its
// words).
struct Pressable {
    QAccessibleInterface *interface = nullptr;
    OSErr error = noErr;
    QString message;
};

// The menu items named name that open no menu of their own.
QList<Element> menuItemsNamed(const QString &name)
{
    QList<Element> items;
    walkWindows([&](const Element &element) {
        QAccessibleInterface *interface = element.interface;
        if (interface->role() == QAccessible::MenuItem && !submenuOf(interface) && nameOf(interface) == name)
            items.append(element);
        return isTable(interface) ? Visit::SkipChildren : Visit::Children;
    });
    return items;
}

// The element a press names: a menu item by its menu path and name, any
// other element by its name (the first in window order wins), and failing
// that a menu item by its own name when no other menu item has it.
Pressable pressable(const QString &name)
{
    const qsizetype split = name.lastIndexOf(kMenuPathSeparator);
    const QString menu = split < 0 ? QString() : name.left(split);
    const QString item = split < 0 ? name : name.mid(split + kMenuPathSeparator.size());
    QAccessibleInterface *found = nullptr;
    walkWindows([&](const Element &element) {
        QAccessibleInterface *interface = element.interface;
        // A plain name is never a menu's entry; a menu path names an item
        // that opens no menu of its own.
        const bool isMenuEntry = interface->role() == QAccessible::MenuItem;
        const bool matches = menu.isEmpty() ? !isMenuEntry
                                            : isMenuEntry && !submenuOf(interface) && element.menuPath == menu;
        if (!matches || nameOf(interface) != item)
            return isTable(interface) ? Visit::SkipChildren : Visit::Children;
        found = interface;
        return Visit::Stop;
    });
    if (found)
        return {found, noErr, {}};
    if (!menu.isEmpty())
        return {nullptr, errAENoSuchObject, QStringLiteral("no menu item named '%1'").arg(name)};
    const QList<Element> items = menuItemsNamed(name);
    if (items.size() == 1)
        return {items.first().interface, noErr, {}};
    if (items.isEmpty())
        return {nullptr, errAENoSuchObject, QStringLiteral("no button or menu item named '%1'").arg(name)};
    QStringList paths;
    for (const Element &element : items)
        paths.append(QStringLiteral("'%1%2%3'").arg(element.menuPath, kMenuPathSeparator, name));
    return {nullptr, errAENoSuchObject, QStringLiteral("more than one menu item is named '%1'; name it with its menu: %2")
                                            .arg(name, paths.join(QStringLiteral(", ")))};
}

OSErr press(const AppleEvent &event, AppleEvent &reply)
{
    AEDesc direct;
    const std::optional<QString> name =
        AEGetParamDesc(event, keyDirectObject, typeUnicodeText, direct) == noErr ? textOf(direct) : std::nullopt;
    if (!name)
        return fail(reply, errAEParamMissed, QStringLiteral("no element name given"));
    const Pressable target = pressable(*name);
    QAccessibleInterface *interface = target.interface;
    if (!interface)
        return fail(reply, target.error, target.message);
    if (interface->state().disabled)
        return fail(reply, errAEEventFailed, QStringLiteral("'%1' is disabled").arg(*name));
    // A click as the widget takes it, at once, rather than the animated
    // press a screen reader asks for, so that its effect is there when the
    // reply arrives.
    QObject *object = interface->object();
    if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->click();
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        action->trigger();
    } else if (QAccessibleActionInterface *actions = interface->actionInterface();
               actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else {
        return fail(reply, errAEEventFailed, QStringLiteral("'%1' cannot be pressed").arg(*name));
    }
    return noErr;
}

OSErr selectRows(const AppleEvent &event, AppleEvent &reply)
{
    AEDesc list;
    qsizetype count = 0;
    if (AEGetParamDesc(event, keyDirectObject, typeAEList, list) != noErr || AECountItems(list, count) != noErr)
        return fail(reply, errAEParamMissed, QStringLiteral("no list of row texts"));
    QStringList texts;
    for (qsizetype index = 1; index <= count; ++index) {
        AEDesc item;
        const std::optional<QString> text =
            AEGetNthDesc(list, index, nullptr, item) == noErr ? textOf(item) : std::nullopt;
        if (!text)
            return fail(reply, errAEWrongDataType, QStringLiteral("a row text that is not text"));
        texts.append(*text);
    }

    QAccessibleInterface *found = nullptr;
    walkWindows([&](const Element &element) {
        if (!isTable(element.interface))
            return Visit::Children;
        found = element.interface;
        return Visit::Stop;
    });
    if (!found)
        return fail(reply, errAENoSuchObject, QStringLiteral("no window shows a table"));
    QAccessibleTableInterface *table = freshTable(found);

    // Every text is checked before the selection changes. Sets keep a long
    // list of texts from costing rows times texts.
    const QSet<QString> asked(texts.begin(), texts.end());
    QSet<QString> matched;
    QList<int> wanted;
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        const QString first = cell ? cell->text(QAccessible::Name) : QString();
        if (asked.contains(first)) {
            wanted.append(row);
            matched.insert(first);
        }
    }
    for (const QString &text : std::as_const(texts)) {
        if (!matched.contains(text))
            return fail(reply, errAENoSuchObject, QStringLiteral("no row whose first cell is '%1'").arg(text));
    }
    auto *view = qobject_cast<QAbstractItemView *>(found->object());
    const bool single = view && (view->selectionMode() == QAbstractItemView::SingleSelection
                                 || view->selectionMode() == QAbstractItemView::NoSelection);
    if (single && wanted.size() > 1)
        return fail(reply, errAEEventFailed, QStringLiteral("the table takes only one selected row"));

    const QSet<int> wantedRows(wanted.begin(), wanted.end());
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowSelected(row) || wantedRows.contains(row) || table->unselectRow(row))
            continue;
        // A single-selection view will not leave a row unselected through
        // its accessible table; a click on its empty space clears it.
        if (!view || !wanted.isEmpty())
            return fail(reply, errAEEventFailed, QStringLiteral("the table keeps row %1 selected").arg(row));
        view->clearSelection();
        break;
    }
    for (const int row : std::as_const(wanted)) {
        if (!table->isRowSelected(row) && !table->selectRow(row))
            return fail(reply, errAEEventFailed, QStringLiteral("the table does not let row %1 be selected").arg(row));
    }
    if (table->selectedRowCount() != wanted.size())
        return fail(reply, errAEEventFailed, QStringLiteral("the table did not take the selection"));
    return noErr;
}

} // namespace

void installUserInterfaceHandlers()
{
    AEInstallEventHandler(kStandInEventClass, kDescribeWindowsEventID, [](const AppleEvent &, AppleEvent &reply) {
        const QByteArray json = QJsonDocument(describeWindows()).toJson(QJsonDocument::Indented);
        AEDesc text;
        AECreateDesc(typeUTF8Text, json, text);
        return AEPutParamDesc(reply, keyDirectObject, text);
    });
    AEInstallEventHandler(kStandInEventClass, kPressEventID, press);
    AEInstallEventHandler(kStandInEventClass, kSelectRowsEventID, selectRows);
}

QString errorStringOfReply(const AppleEvent &reply)
{
    AEDesc text;
    if (AEGetParamDesc(reply, keyErrorString, typeUnicodeText, text) != noErr)
        return {};
    return textOf(text).value_or(QString());
}

} // namespace platform
