/*
 * Converts values for display through QVariant::toBool, which also takes strings: "0" and "false"
 * in any letter case come out as No and dark grey.
 */
#include "manager/BooleanTransformers.h"

#include "platform/appkit/NSColor.h"

QMetaType BOOLToStringTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QString>();
}

QVariant BOOLToStringTransformer::transformedValue(const QVariant &value) const
{
    return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
}

QMetaType BOOLToColorTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QColor>();
}

QVariant BOOLToColorTransformer::transformedValue(const QVariant &value) const
{
    return value.toBool() ? NSColor::blackColor() : NSColor::darkGrayColor();
}
