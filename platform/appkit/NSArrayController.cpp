/*
 * Keeps sorted rows and a selection over a content list. New content, whether set directly or
 * fetched by the handler registered on the bound object, and new sort descriptors both end in
 * rearrange, which rebuilds the rows and finds the selected objects again by isEqual. The
 * selection indexes stay ascending, unique and within the rows, and selectedObjects relies on
 * that.
 */
#include "platform/appkit/NSArrayController.h"

#include <algorithm>

namespace {
const QString kArrangedObjects = QStringLiteral("arrangedObjects");
const QString kSelectionIndexes = QStringLiteral("selectionIndexes");
} // namespace

NSArrayController::~NSArrayController()
{
    // The registered handler captures this controller, so it must be taken off the bound object
    // before the members go.
    unbindContent();
}

void NSArrayController::setContent(NSKeyValueCodingList content)
{
    // Taken before rearrange replaces the rows, because the old indexes mean nothing in the new
    // ones.
    const NSKeyValueCodingList selected = selectedObjects();
    m_content = std::move(content);
    rearrange(selected);
}

void NSArrayController::bindContent(NSKeyValueObserving *object, const QString &key,
                                    std::function<NSKeyValueCodingList()> value)
{
    unbindContent();
    m_boundObject = object;
    m_boundKey = key;
    object->addObserver(this, key, [this, value] { setContent(value()); });
    setContent(value());
}

void NSArrayController::unbindContent()
{
    if (m_boundObject)
        m_boundObject->removeObserver(this, m_boundKey);
    m_boundObject = nullptr;
}

void NSArrayController::setSortDescriptors(QList<NSSortDescriptor> descriptors)
{
    m_sortDescriptors = std::move(descriptors);
    rearrange(selectedObjects());
}

void NSArrayController::setSelectionIndexes(QList<qsizetype> indexes)
{
    // Sorting first lets unique drop the duplicates and makes the comparison below independent of
    // the caller's order: 3, 1, 3 becomes 1, 3.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    indexes.removeIf([this](qsizetype index) { return index < 0 || index >= m_arranged.size(); });
    if (indexes == m_selection)
        return;
    m_selection = std::move(indexes);
    didChangeValueForKey(kSelectionIndexes);
}

NSKeyValueCodingList NSArrayController::selectedObjects() const
{
    NSKeyValueCodingList selected;
    for (const qsizetype index : m_selection)
        selected.append(m_arranged.at(index));
    return selected;
}

void NSArrayController::rearrange(const NSKeyValueCodingList &keepSelected)
{
    m_arranged = m_content;
    platform::sortByDescriptors(m_arranged, m_sortDescriptors);
    // Indexes are found anew: with rows b, a and b selected at 0, an ascending sort gives a, b and
    // the selection becomes 1.
    QList<qsizetype> selection;
    for (qsizetype index = 0; index < m_arranged.size(); ++index) {
        const bool wasSelected = std::any_of(keepSelected.begin(), keepSelected.end(), [&](const NSKeyValueCodingRef &object) {
            return object->isEqual(*m_arranged.at(index));
        });
        if (wasSelected)
            selection.append(index);
    }
    // The selection is set before either announcement, so that no observer
    // of the new rows reads the old indexes into them.
    const bool selectionChanged = selection != m_selection;
    m_selection = std::move(selection);
    didChangeValueForKey(kArrangedObjects);
    if (selectionChanged)
        didChangeValueForKey(kSelectionIndexes);
}
