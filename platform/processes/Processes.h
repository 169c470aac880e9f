#pragma once
// The Process Manager: the running applications of the desktop, walked in the
// order they connected to the desktop bus, their information dictionaries,
// and the current and front process.

#include "platform/bus/ProcessErrors.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <sys/types.h>

constexpr quint32 kProcessDictionaryIncludeAllInformationMask = 0xFFFFFFFF;

// Keys of the information dictionary.
inline const QString kCFBundleIdentifierKey = QStringLiteral("CFBundleIdentifier"); // QString
inline const QString kProcessBundlePathKey = QStringLiteral("BundlePath");          // QString
inline const QString kProcessParentPSNKey = QStringLiteral("ParentPSN"); // quint64, highLongOfPSN in the upper half
inline const QString kProcessPSNKey = QStringLiteral("PSN");             // quint64, packed (SerialNumbers.h)
inline const QString kProcessPIDKey = QStringLiteral("pid");             // qint64

// The application after *psn in the walk; {0, 0} starts it. procNotFound at
// the end; connectionInvalid without a desktop bus.
OSErr GetNextProcess(ProcessSerialNumber *psn);

// The calling process's own serial number (every process on the desktop bus
// has one, application or not).
OSErr GetCurrentProcess(ProcessSerialNumber *psn);

OSErr GetFrontProcess(ProcessSerialNumber *psn);

// Brings the application to the front. It comes forward when it next serves
// its events; this returns at once (procNotFound when it does not run).
OSErr SetFrontProcess(const ProcessSerialNumber *psn);

OSStatus GetProcessPID(const ProcessSerialNumber *psn, pid_t *pid);

// Nothing when the serial number names no running process. Entries that do
// not apply are absent: the bundle entries for a process outside a bundle,
// "ParentPSN" for a process no application launched. The mask is accepted for
// its name's sake: everything is cheap to gather here.
std::optional<QVariantMap> ProcessInformationCopyDictionary(const ProcessSerialNumber *psn, quint32 infoToReturn);
