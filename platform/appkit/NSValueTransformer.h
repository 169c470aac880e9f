#pragma once
// Value transformers and their process-wide registry by name, through which
// a table column shows a value in another form (a boolean as a word or a
// colour, say).

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

class NSValueTransformer
{
public:
    virtual ~NSValueTransformer() = default;

    // The type of value transformedValue gives.
    virtual QMetaType transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;

    // Replaces the transformer of that name; a null transformer removes it.
    static void setValueTransformer(std::shared_ptr<const NSValueTransformer> transformer, const QString &name);
    // Null when none is registered under the name.
    static std::shared_ptr<const NSValueTransformer> valueTransformerForName(const QString &name);
};
