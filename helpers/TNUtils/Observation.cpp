/*
 * Spreads key-value observation over lists of objects and key paths. The larger forms loop over
 * the smaller ones, down to the two functions that call the platform for one object and one key
 * path, and each start passes back whether its registrations all succeeded. No record of
 * registrations is kept here, so a stop must be given the same observer, objects and key paths as
 * its start.
 */
#include "helpers/TNUtils/Observation.h"

#include "platform/foundation/KeyValueCoding.h"

namespace TNUtils {

bool tnStartObserving(NSKeyValueObserver *observer, const QVariant &object, const QString &keyPath,
                      NSKeyValueObservingOptions options, void *context)
{
    // The platform takes the object first and the observer second, the reverse of the order here.
    return platform::addObserver(object, observer, keyPath, options, context);
}

void tnStopObserving(NSKeyValueObserver *observer, const QVariant &object, const QString &keyPath)
{
    platform::removeObserver(object, observer, keyPath);
}

bool tnStartObservingForKeyPaths(NSKeyValueObserver *observer, const QVariant &object, const QStringList &keyPaths,
                                 NSKeyValueObservingOptions options, void *context)
{
    // An empty list therefore counts as success.
    bool all = true;
    // The call stands to the left of "&& all" so that it is made even after a failure. The other
    // way round, the first failure would keep the remaining key paths from being registered.
    for (const QString &keyPath : keyPaths)
        all = tnStartObserving(observer, object, keyPath, options, context) && all;
    return all;
}

void tnStopObservingForKeyPaths(NSKeyValueObserver *observer, const QVariant &object, const QStringList &keyPaths)
{
    for (const QString &keyPath : keyPaths)
        tnStopObserving(observer, object, keyPath);
}

bool tnStartObservingAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &objects, const QString &keyPath,
                                  NSKeyValueObservingOptions options, void *context)
{
    bool all = true;
    // The call comes first here too, so one object that cannot be observed does not stop the rest.
    for (const QVariant &object : objects)
        all = tnStartObserving(observer, object, keyPath, options, context) && all;
    return all;
}

void tnStopObservingAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &objects, const QString &keyPath)
{
    for (const QVariant &object : objects)
        tnStopObserving(observer, object, keyPath);
}

bool tnStartObservingAllObjectsOfForKeyPaths(NSKeyValueObserver *observer, const QVariantList &objects,
                                             const QStringList &keyPaths, NSKeyValueObservingOptions options,
                                             void *context)
{
    bool all = true;
    // Goes object by object: two objects and three key paths make six registrations, the first
    // object's three before the second's.
    for (const QVariant &object : objects)
        all = tnStartObservingForKeyPaths(observer, object, keyPaths, options, context) && all;
    return all;
}

void tnStopObservingAllObjectsOfForKeyPaths(NSKeyValueObserver *observer, const QVariantList &objects,
                                            const QStringList &keyPaths)
{
    for (const QVariant &object : objects)
        tnStopObservingForKeyPaths(observer, object, keyPaths);
}

bool tnStartObservingAllKeysOfAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &dictionaries,
                                           NSKeyValueObservingOptions options, void *context)
{
    bool all = true;
    // The keys are read once, at this moment; a key added to a dictionary later is not observed.
    for (const QVariant &dictionary : dictionaries)
        all = tnStartObservingForKeyPaths(observer, dictionary, platform::allKeys(dictionary), options, context) && all;
    return all;
}

void tnStopObservingAllKeysOfAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &dictionaries)
{
    // The keys are read again here, so a dictionary must have the same keys as at the start for
    // the calls to balance.
    for (const QVariant &dictionary : dictionaries)
        tnStopObservingForKeyPaths(observer, dictionary, platform::allKeys(dictionary));
}

} // namespace TNUtils
