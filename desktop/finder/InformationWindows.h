#pragma once
// The Finder's information windows: one real window per item, showing its
// name, kind, size, place and dates as they were when it was opened (or
// last brought to the front). Opening the window of an item that has one
// brings that window to the front with its contents read again.

#include "desktop/contract/FinderInspectionEvents.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace finder {

// What the item at path is now; a missing item gives empty texts but its
// path and name.
desktop::contract::ItemInformation readItemInformation(const QString &path);

class InformationWindows
{
public:
    // False, with nothing shown, when a new window would be one too many.
    bool show(const QString &path);

    // Front to back; windows the user closed are gone.
    QList<desktop::contract::ItemInformation> information();
    QList<QWidget *> widgets();

private:
    struct Window {
        QPointer<QWidget> widget;
        desktop::contract::ItemInformation information;
        QList<QLabel *> values;
    };
    void prune();

    QList<Window> m_windows;
    int m_opened = 0;
};

} // namespace finder
