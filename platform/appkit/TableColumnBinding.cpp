/*
 * Presents an array controller's arranged objects to Qt views from a list of rows copied at
 * construction and replaced when the controller reports a change. A cell read takes the row
 * object's value for the column's key and, depending on the role, passes it through a named
 * transformer. Sorting leaves the copied list alone and only rewrites the controller's sort
 * descriptors.
 */
#include "platform/appkit/TableColumnBinding.h"

#include "platform/appkit/NSValueTransformer.h"

#include <QColor>

namespace platform {

namespace {
const QString kArrangedObjects = QStringLiteral("arrangedObjects");

QVariant transformed(const QString &transformerName, const QVariant &value)
{
    if (transformerName.isEmpty())
        return value;
    const auto transformer = NSValueTransformer::valueTransformerForName(transformerName);
    // A name with nothing registered under it gives an invalid value, so the cell shows empty text
    // rather than the raw value.
    return transformer ? transformer->transformedValue(value) : QVariant();
}
} // namespace

ArrayControllerTableModel::ArrayControllerTableModel(NSArrayController &controller, QList<TableColumnBinding> columns,
                                                     QObject *parent)
    : QAbstractTableModel(parent), m_controller(controller), m_columns(std::move(columns)),
      m_rows(controller.arrangedObjects())
{
    m_controller.addObserver(this, kArrangedObjects, [this] {
        // The list is replaced inside the reset, so views drop their old indexes before the row
        // count can change.
        beginResetModel();
        m_rows = m_controller.arrangedObjects();
        endResetModel();
    });
}

ArrayControllerTableModel::~ArrayControllerTableModel()
{
    // The observer's callback captures this model, so it must go before the model does; the
    // controller, held by reference, has to outlive both.
    m_controller.removeObserver(this, kArrangedObjects);
}

int ArrayControllerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArrayControllerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ArrayControllerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const TableColumnBinding &column = m_columns.at(index.column());
    const QVariant value = m_rows.at(index.row())->valueForKey(column.key);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return transformed(column.valueTransformerName, value).toString();
    case Qt::ForegroundRole:
        // Without this check the cell's own value would come back untransformed as its colour.
        if (column.textColorTransformerName.isEmpty())
            return {};
        return transformed(column.textColorTransformerName, value);
    default:
        return {};
    }
}

QVariant ArrayControllerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_columns.at(section).title;
}

void ArrayControllerTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        return;
    const TableColumnBinding &binding = m_columns.at(column);
    const QString key = binding.sortKey.isEmpty() ? binding.key : binding.sortKey;
    QList<NSSortDescriptor> descriptors = m_controller.sortDescriptors();
    // Removing the key's older descriptor keeps it from appearing twice: with name, size in place,
    // sorting by size gives size, name.
    descriptors.removeIf([&](const NSSortDescriptor &descriptor) { return descriptor.key() == key; });
    descriptors.prepend(NSSortDescriptor(key, order == Qt::AscendingOrder, binding.comparison));
    m_controller.setSortDescriptors(descriptors);
}

} // namespace platform
