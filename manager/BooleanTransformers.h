#pragma once
// The window's two ways of showing a boolean: as "Yes"/"No", and as black or
// dark grey text. A missing value counts as false.

#include "platform/appkit/NSValueTransformer.h"

class BOOLToStringTransformer final : public NSValueTransformer
{
public:
    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant &value) const override;
};

class BOOLToColorTransformer final : public NSValueTransformer
{
public:
    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant &value) const override;
};
