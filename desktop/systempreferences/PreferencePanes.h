#pragma once
// System Preferences' window: the panes by name, and the current one shown.
// Scripts set and read the current pane by name ("xpcp", a pane specifier);
// a click on a pane's button shows it too.

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QStackedWidget;

namespace systempreferences {

// The panes, in the order the window shows them.
const QStringList &paneNames();

// The pane of that name, compared without regard to case, as scripts name
// panes; nothing when there is none.
std::optional<QString> paneNamed(const QString &name);

// A main window, which screen readers announce by its title.
class PreferencesWindow : public QMainWindow
{
public:
    PreferencesWindow();

    // Nothing while the window shows every pane.
    std::optional<QString> currentPane() const { return m_current; }

    // Shows the pane; false when there is no such pane.
    bool setCurrentPane(const QString &name);

private:
    QWidget *makePane(const QString &name);

    std::optional<QString> m_current;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace systempreferences
