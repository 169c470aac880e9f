#pragma once
// The inside of FSRef. A reference holds its object's identity; a table of
// the process maps each identity to the canonical path where the object was
// last seen. An object that left that path is looked for again (ItemLocator)
// and the table follows it. The table grows by one entry per distinct object
// a process refers to, and is shared by all threads, as the File Manager is
// callable from any thread.

#include "platform/files/FSRef.h"
#include "platform/files/FileIdentity.h"

#include <QByteArray>

namespace platform {

struct ReferencedItem {
    QByteArray path; // canonical
    ItemStatus status;
};

// Records the object seen at its canonical path and returns its reference.
FSRef referenceToItem(const ReferencedItem &item);

// The object a reference names, where it is now. paramErr for a reference
// not made by referenceToItem, fnfErr for an object that is gone.
OSErr resolveReference(const FSRef &ref, ReferencedItem &item);

} // namespace platform
