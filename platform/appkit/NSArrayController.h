#pragma once
// The array controller between a model's collection and a table: it holds
// the content, arranges it by its sort descriptors and keeps the selection.
// Bound to a key of an observable object, its content follows every
// replacement of that key's value. It announces its own changes under the
// keys "arrangedObjects" and "selectionIndexes".

#include "platform/appkit/NSKeyValueObserving.h"
#include "platform/appkit/NSSortDescriptor.h"

#include <QList>

#include <functional>

class NSArrayController : public NSKeyValueObserving
{
public:
    NSArrayController() = default;
    ~NSArrayController() override; // unbinds

    // Replaces the content. Selected objects that are still in it (by
    // isEqual) stay selected, as a controller that preserves its selection.
    void setContent(NSKeyValueCodingList content);
    NSKeyValueCodingList content() const { return m_content; }

    // Binds the content to the object's key: the content is read at once and
    // again after each change of the key. The object must outlive the binding
    // (unbindContent, or this controller's end).
    void bindContent(NSKeyValueObserving *object, const QString &key, std::function<NSKeyValueCodingList()> value);
    void unbindContent();

    void setSortDescriptors(QList<NSSortDescriptor> descriptors);
    QList<NSSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }

    // The content in the order of the sort descriptors.
    NSKeyValueCodingList arrangedObjects() const { return m_arranged; }

    // Indexes into arrangedObjects, ascending; out-of-range ones are dropped.
    void setSelectionIndexes(QList<qsizetype> indexes);
    QList<qsizetype> selectionIndexes() const { return m_selection; }
    NSKeyValueCodingList selectedObjects() const;

private:
    void rearrange(const NSKeyValueCodingList &keepSelected);

    NSKeyValueCodingList m_content;
    NSKeyValueCodingList m_arranged;
    QList<NSSortDescriptor> m_sortDescriptors;
    QList<qsizetype> m_selection;
    NSKeyValueObserving *m_boundObject = nullptr;
    QString m_boundKey;
};
