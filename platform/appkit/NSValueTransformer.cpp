/*
 * Keeps value transformers in one hash by name, which registration changes and lookup reads.
 */
#include "platform/appkit/NSValueTransformer.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<const NSValueTransformer>> &registry()
{
    // Built on the first call, so a caller running during static initialisation still finds a
    // constructed table.
    static QHash<QString, std::shared_ptr<const NSValueTransformer>> transformers;
    return transformers;
}

} // namespace

void NSValueTransformer::setValueTransformer(std::shared_ptr<const NSValueTransformer> transformer, const QString &name)
{
    if (transformer)
        registry().insert(name, std::move(transformer));
    else
        registry().remove(name);
}

std::shared_ptr<const NSValueTransformer> NSValueTransformer::valueTransformerForName(const QString &name)
{
    return registry().value(name);
}
