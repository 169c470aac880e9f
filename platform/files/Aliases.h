#pragma once
// The Alias Manager: persistent references to files and folders, kept in a
// handle as self-contained bytes (the format is in AliasRecord.h). Aliases
// here are always absolute: there is no "from" file to resolve against.
//
// Resolving finds the object by its identity (FileIdentity.h): at its
// recorded path, else by the bounded search near it (ItemLocator.h), so a
// renamed or moved object is found and another object that took its old
// path is not mistaken for it. Only when the original is found nowhere
// within the search does an item of the same type at the recorded path
// stand in for it: that is how a document saved by replacement, or an
// application installed over its old copy, keeps its aliases.

#include "platform/files/FSRef.h"
#include "platform/files/Handle.h"

using AliasHandle = Handle;

// A new alias of the referenced object. fnfErr when it is gone, paramErr
// when its path cannot be recorded (not UTF-8, or too long).
OSErr FSNewAlias(const FSRef &target, AliasHandle &alias);

// A new alias of the item named targetName (a File Manager name) inside the
// folder targetParentRef names; the item must exist.
OSErr FSNewAliasUnicode(const FSRef &targetParentRef, qsizetype targetNameLength, const UniChar *targetName,
    AliasHandle &alias);

// The reference of the object the alias names. When the object is found
// elsewhere than recorded (or a stand-in is taken), the alias in the handle
// is rewritten to name it as it is now and wasChanged is set. paramErr for
// bytes that are no alias, fnfErr when the object is not found.
OSErr FSResolveAlias(AliasHandle &alias, FSRef &target, bool &wasChanged);
