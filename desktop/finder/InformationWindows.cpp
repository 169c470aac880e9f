/*
 * Reads an item's details into texts and shows them in small form windows, one per path.
 * InformationWindows keeps its open windows in a list ordered front to back, and show either
 * reuses the entry of a path or adds one, then fills its labels and raises it. Qt deletes a widget
 * when the user closes it, so each public method calls prune first to drop the entries whose
 * widget is gone.
 */
#include "desktop/finder/InformationWindows.h"

#include "desktop/finder/ItemKind.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>

namespace finder {

namespace {

using desktop::contract::ItemInformation;

// Counting a folder's items stops here: the window must open at once,
// whatever the folder holds.
constexpr int kMaxCountedItems = 100000;

// Wide enough for a long date on one line.
constexpr QSize kWindowSize(400, 260);

QString dateText(const statx_timestamp &time)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time.tv_sec), QLocale::LongFormat);
}

// A folder is measured by its direct entries, hidden ones included, and anything else by its
// bytes. In an English locale 999 gives "999 bytes" and 1500 gives "1.5 kB (1,500 bytes)".
QString sizeOf(const QString &path, const struct statx &status)
{
    const QLocale locale;
    if (S_ISDIR(status.stx_mode)) {
        int count = 0;
        QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext() && count < kMaxCountedItems) {
            entries.next();
            ++count;
        }
        // Entries left over mean the limit ended the loop. A folder with exactly 100000 entries
        // has none left and still gets its exact count.
        if (entries.hasNext())
            return QStringLiteral("more than %1 items").arg(locale.toString(kMaxCountedItems));
        return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(locale.toString(count));
    }
    const qint64 bytes = qint64(status.stx_size);
    const QString exact = bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(locale.toString(bytes));
    if (bytes < 1000)
        return exact;
    return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat), exact);
}

// A name or a place wraps between words; a date stays one line.
struct Row {
    const char *label;
    bool wraps;
};
constexpr Row kRows[] = {{"Name:", true},  {"Kind:", true},     {"Size:", true},
                         {"Where:", true}, {"Created:", false}, {"Modified:", false}};

// The order must match kRows, because show pairs the labels and the values by index alone.
QStringList valuesOf(const ItemInformation &information)
{
    return {information.name, information.kind, information.size, information.where, information.created,
            information.modified};
}

} // namespace

ItemInformation readItemInformation(const QString &path)
{
    ItemInformation information;
    information.path = path;
    const QFileInfo file(path);
    // The root has no file name, so its path stands in for one.
    information.name = path == QLatin1String("/") ? path : file.fileName();
    struct statx status {};
    // AT_SYMLINK_NOFOLLOW makes a link describe itself and not its target, in line with the kind
    // "Alias". On failure the caller gets only the path and name set above.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return information;
    information.kind = kindOfItem(file);
    information.size = sizeOf(path, status);
    information.where = path == QLatin1String("/") ? QString() : file.absolutePath();
    // Not every file system records when an item was made.
    information.created = (status.stx_mask & STATX_BTIME) ? dateText(status.stx_btime) : QStringLiteral("--");
    information.modified = dateText(status.stx_mtime);
    return information;
}

bool InformationWindows::show(const QString &path)
{
    // Closed windows must go before the search and the limit check: they would count against the
    // limit, and a match among them would lead to a null widget below.
    prune();
    // Paths are compared as plain text, so two spellings of one item's path count as two items.
    auto open = std::find_if(m_windows.begin(), m_windows.end(), [&](const Window &window) {
        return window.information.path == path;
    });
    // The limit holds back new windows only; an item whose window is already open can be shown
    // again at the limit.
    if (open == m_windows.end() && m_windows.size() >= desktop::contract::kMaxInformationWindows)
        return false;
    const ItemInformation information = readItemInformation(path);
    if (open == m_windows.end()) {
        Window window;
        auto *widget = new QWidget;
        widget->setAttribute(Qt::WA_DeleteOnClose);
        auto *form = new QFormLayout(widget);
        for (const Row &row : kRows) {
            auto *value = new QLabel;
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setTextFormat(Qt::PlainText); // a name is never markup
            value->setWordWrap(row.wraps);
            // No value widens the window: what a line cannot hold is cut at
            // the window's edge.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            form->addRow(QString::fromLatin1(row.label), value);
            window.values.append(value);
        }
        // Each new window is placed 22 pixels further right and down, and every eighth step starts
        // over: the first opens at 120, the second at 142, the eighth at 274 and the ninth at 120
        // again.
        const int offset = 22 * (m_opened++ % 8);
        widget->setGeometry(120 + offset, 120 + offset, kWindowSize.width(), kWindowSize.height());
        window.widget = widget;
        m_windows.prepend(window);
    } else {
        // Moving the entry to index 0 keeps the list front to back and lets the code below treat a
        // new and a reused window alike.
        m_windows.move(open - m_windows.begin(), 0);
    }
    Window &front = m_windows.first();
    front.information = information;
    const QStringList values = valuesOf(information);
    for (qsizetype row = 0; row < values.size(); ++row)
        front.values.at(row)->setText(values.at(row));
    front.widget->setWindowTitle(information.name + QStringLiteral(" Info"));
    front.widget->show();
    front.widget->raise();
    front.widget->activateWindow();
    return true;
}

QList<ItemInformation> InformationWindows::information()
{
    prune();
    QList<ItemInformation> all;
    for (const Window &window : std::as_const(m_windows))
        all.append(window.information);
    return all;
}

// The order is that of information(), so equal indexes mean the same window as long as none is
// opened, closed or reordered between the two calls.
QList<QWidget *> InformationWindows::widgets()
{
    prune();
    QList<QWidget *> all;
    for (const Window &window : std::as_const(m_windows))
        all.append(window.widget.data());
    return all;
}

// The QPointer turns null when the widget is deleted. The labels in values are the widget's
// children and die with it, so an entry must not be used past that point.
void InformationWindows::prune()
{
    m_windows.removeIf([](const Window &window) { return window.widget.isNull(); });
}

} // namespace finder
