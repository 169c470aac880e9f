#pragma once
// Key-value observation of many objects and key paths at once. The first
// argument is the observer; options and context go to the platform's
// observation unchanged (platform/foundation/KeyValueObserving.h), and each
// registration is made in the order of the collections.
//
// A start returns false when some registration could not be made (an object
// that cannot be observed, an empty key path); the others are made. Start
// and stop calls are to be balanced; a registration also ends when the
// observer or the object goes away.

#include "platform/foundation/KeyValueObserving.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace TNUtils {

bool tnStartObserving(NSKeyValueObserver *observer, const QVariant &object, const QString &keyPath,
                      NSKeyValueObservingOptions options, void *context);
void tnStopObserving(NSKeyValueObserver *observer, const QVariant &object, const QString &keyPath);

// Each key path of the list on the one object.
bool tnStartObservingForKeyPaths(NSKeyValueObserver *observer, const QVariant &object, const QStringList &keyPaths,
                                 NSKeyValueObservingOptions options, void *context);
void tnStopObservingForKeyPaths(NSKeyValueObserver *observer, const QVariant &object, const QStringList &keyPaths);

// The one key path on each object of the list.
bool tnStartObservingAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &objects, const QString &keyPath,
                                  NSKeyValueObservingOptions options, void *context);
void tnStopObservingAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &objects, const QString &keyPath);

// Every key path of the list on each object of the list.
bool tnStartObservingAllObjectsOfForKeyPaths(NSKeyValueObserver *observer, const QVariantList &objects,
                                             const QStringList &keyPaths, NSKeyValueObservingOptions options,
                                             void *context);
void tnStopObservingAllObjectsOfForKeyPaths(NSKeyValueObserver *observer, const QVariantList &objects,
                                            const QStringList &keyPaths);

// Every key each dictionary has now, on each dictionary of the list.
bool tnStartObservingAllKeysOfAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &dictionaries,
                                           NSKeyValueObservingOptions options, void *context);
void tnStopObservingAllKeysOfAllObjectsOf(NSKeyValueObserver *observer, const QVariantList &dictionaries);

} // namespace TNUtils
