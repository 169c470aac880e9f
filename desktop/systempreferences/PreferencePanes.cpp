/*
 * Builds the window as a stack of pages: a grid of buttons first, then one page for each entry of
 * paneNames(), in that order, so a pane's page number is its place in the list plus one. Button
 * clicks and callers from outside both go through setCurrentPane(), which changes the remembered
 * pane, the label, the page and the window title together. Show All puts the same four back to the
 * state without a current pane.
 */
#include "desktop/systempreferences/PreferencePanes.h"

#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace systempreferences {

namespace {

// The page that shows every pane as a button.
constexpr int kOverviewPage = 0;
constexpr int kButtonsPerRow = 4;

// The user as the accounts database knows them.
QWidget *makeAccountsPane()
{
    // Made without a parent: the stacked widget takes ownership when the constructor adds the
    // page.
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    // getpwuid() gives null for a user without an entry. The number then stands in as the login,
    // and since the full name is empty too, the "Name:" row shows it as well.
    const struct passwd *user = ::getpwuid(::getuid());
    const QString login = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());
    // The full name is the first field of the comment ("GECOS") field.
    const QString fullName = user && user->pw_gecos ? QString::fromLocal8Bit(user->pw_gecos).section(u',', 0, 0) : QString();
    const std::pair<const char *, QString> rows[] = {
        {"Name:", fullName.isEmpty() ? login : fullName},
        {"Short name:", login},
        {"Home folder:", QDir::homePath()},
        {"User ID:", QString::number(::getuid())},
    };
    for (const auto &[label, value] : rows) {
        auto *text = new QLabel(value);
        // Left to itself a QLabel guesses the format, and a name with tags in it would be drawn as
        // rich text.
        text->setTextFormat(Qt::PlainText);
        form->addRow(QString::fromLatin1(label), text);
    }
    return pane;
}

} // namespace

const QStringList &paneNames()
{
    static const QStringList names = {
        QStringLiteral("Appearance"), QStringLiteral("Desktop & Screen Saver"), QStringLiteral("Dock"),
        QStringLiteral("Displays"),   QStringLiteral("Keyboard & Mouse"),       QStringLiteral("Sound"),
        QStringLiteral("Network"),    QStringLiteral("Sharing"),                QStringLiteral("Accounts"),
        QStringLiteral("Date & Time"), QStringLiteral("Startup Disk"),          QStringLiteral("Security"),
    };
    return names;
}

std::optional<QString> paneNamed(const QString &name)
{
    // The result is the list's own spelling, "Dock" for "dock", which lets setCurrentPane() find
    // it again with an exact indexOf().
    for (const QString &pane : paneNames()) {
        if (pane.compare(name, Qt::CaseInsensitive) == 0)
            return pane;
    }
    return std::nullopt;
}

PreferencesWindow::PreferencesWindow()
{
    setWindowTitle(QStringLiteral("System Preferences"));
    auto *content = new QWidget;
    setCentralWidget(content);
    auto *layout = new QVBoxLayout(content);
    auto *showAll = new QPushButton(QStringLiteral("Show All"));
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    auto *bar = new QHBoxLayout;
    bar->addWidget(showAll);
    bar->addWidget(m_title, 1);
    layout->addLayout(bar);

    m_pages = new QStackedWidget;
    auto *overview = new QWidget;
    auto *grid = new QGridLayout(overview);
    for (qsizetype index = 0; index < paneNames().size(); ++index) {
        const QString name = paneNames().at(index);
        // "&" would mark the next letter as the button's shortcut and be
        // lost from its text and from the name a screen reader says.
        auto *button = new QPushButton(QString(name).replace(u'&', QLatin1String("&&")));
        connect(button, &QPushButton::clicked, this, [this, name] { setCurrentPane(name); });
        // Index 5, "Sound", lands in row 5 / 4 = 1, column 5 % 4 = 1.
        grid->addWidget(button, int(index / kButtonsPerRow), int(index % kButtonsPerRow));
        m_pages->addWidget(makePane(name));
    }
    // Inserting in front moves every pane's page up by one. The stack keeps showing the page it
    // showed before, the first pane, so the overview has to be selected explicitly.
    m_pages->insertWidget(kOverviewPage, overview);
    m_pages->setCurrentIndex(kOverviewPage);
    layout->addWidget(m_pages, 1);
    connect(showAll, &QPushButton::clicked, this, [this] {
        m_current.reset();
        m_title->clear();
        m_pages->setCurrentIndex(kOverviewPage);
        setWindowTitle(QStringLiteral("System Preferences"));
    });
}

QWidget *PreferencesWindow::makePane(const QString &name)
{
    if (name == QLatin1String("Accounts"))
        return makeAccountsPane();
    // The other panes have nothing of this desktop to show.
    auto *pane = new QLabel(QStringLiteral("Nothing to set here on this desktop."));
    pane->setAlignment(Qt::AlignCenter);
    return pane;
}

bool PreferencesWindow::setCurrentPane(const QString &name)
{
    const std::optional<QString> pane = paneNamed(name);
    if (!pane)
        return false;
    m_current = *pane;
    m_title->setText(*pane);
    // "Accounts" has index 8 in the list and so page 9, as page 0 is the overview.
    m_pages->setCurrentIndex(int(paneNames().indexOf(*pane)) + 1);
    setWindowTitle(*pane);
    return true;
}

} // namespace systempreferences
