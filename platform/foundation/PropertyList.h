#pragma once
// Reading and writing property lists, the Mac's NSPropertyListSerialization:
// XML (the Apple plist DTD form) and binary ("bplist00"), by our own code.
//
// Reading never throws: the result is the root value and the format it was
// in, or an error with a reason. Input is bounded (size, nesting depth,
// expanded object count), parsing is iterative, and anything malformed is an
// error rather than a guess: out-of-range or odd integers, invalid UTF-8,
// lone surrogates, NUL in a string, bad base64 or dates, duplicate keys,
// binary reference cycles. Writing checks the same bounds, so whatever we
// write we can read back to an equal value.
//
// Reading a user file, skipping whatever has the wrong shape:
//
//   const PlistReadResult read = readPropertyListFile(path);
//   const auto prefs = read ? read.value->asDictionary() : nullptr;
//   const QString name = prefs ? prefs->stringForKey(QStringLiteral("Name")).value_or(QString()) : QString();
//   if (!read)
//       NSLogLine(read.error);

#include "platform/foundation/PropertyListValue.h"

#include <QByteArray>
#include <QString>

namespace platform {

enum class PlistFormat { Xml, Binary };

struct PlistLimits {
    qsizetype maxBytes = 64 * 1024 * 1024;
    int maxDepth = 512;           // nested containers, the root one included
    qsizetype maxObjects = 1'000'000; // every object as expanded (a shared one counts each time)
};

struct PlistReadOptions {
    PlistMutability containers = PlistMutability::Immutable;
    PlistLimits limits;
};

struct PlistReadResult {
    PlistRef value;                       // null on error
    PlistFormat format = PlistFormat::Xml; // the format detected
    QString error;                        // empty on success

    explicit operator bool() const { return value != nullptr; }
};

struct PlistWriteResult {
    QByteArray bytes; // empty when writing to a file
    QString error;    // empty on success

    explicit operator bool() const { return error.isEmpty(); }
};

// The format is detected: "bplist00" at the start is binary, else XML.
PlistReadResult readPropertyList(const QByteArray &bytes, const PlistReadOptions &options = {});
// Only a regular file is read (never a FIFO or device), at most maxBytes.
PlistReadResult readPropertyListFile(const QString &path, const PlistReadOptions &options = {});

PlistWriteResult writePropertyList(const PlistValue &value, PlistFormat format, const PlistLimits &limits = {});
// Atomic: the file is replaced only once all is written (QSaveFile).
PlistWriteResult writePropertyListFile(const PlistValue &value, PlistFormat format, const QString &path,
                                       const PlistLimits &limits = {});

} // namespace platform
