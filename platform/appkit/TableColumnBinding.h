#pragma once
// A Qt item model that shows an array controller's arranged objects as the
// rows of a table, one column per binding: the column's value is the row's
// value for a key, shown through a named value transformer when one is
// given, and its text colour another transformer's colour. A click on a
// column's header makes that column's key the first sort key (a second click
// turns it round); the other sort keys stay behind it. A column may sort
// by another key than it shows (a version text by its version number).

#include "platform/appkit/NSArrayController.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace platform {

struct TableColumnBinding {
    QString title;
    QString key;
    QString valueTransformerName;     // empty: the value as it is
    QString textColorTransformerName; // empty: the table's own colour
    NSSortComparison comparison = NSSortComparison::Compare;
    QString sortKey; // empty: the column's key
};

class ArrayControllerTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ArrayControllerTableModel(NSArrayController &controller, QList<TableColumnBinding> columns,
                              QObject *parent = nullptr);
    ~ArrayControllerTableModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Puts the column's key first among the controller's sort descriptors.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    NSArrayController &m_controller;
    QList<TableColumnBinding> m_columns;
    NSKeyValueCodingList m_rows; // what the view was last told about
};

} // namespace platform
