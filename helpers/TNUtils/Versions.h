#pragma once
// Versions of bundles, and version texts parsed, trimmed and compared. A
// version text is components separated by "."; only the first three count
// (major, minor, subminor), each read as a signed 32-bit number.

#include <QString>

#include <optional>

namespace TNUtils {

// The trimmed version of the bundle at the path: its "CFBundleVersion", or
// else "IFMajorVersion"."IFMinorVersion" when it has both; nullopt without
// a bundle or a version.
std::optional<QString> tnVersionOfPath(const QString &path);

// The three numbers, each 0 when missing. In each of the first three pieces
// what comes before the first digit is dropped ("rel1" is 1, "2b3" is 2);
// then the leading number is read (no digits give 0; beyond 32 bits it
// saturates). The out-parameters must not be null.
void tnParseVersionToMajor(const QString &version, qint32 *major, qint32 *minor, qint32 *subminor);

// "major.minor.subminor" when the subminor is not 0 and three numbers are
// allowed, else "major.minor". maxNumbers is 2 or 3; any other is logged
// and gives nullopt.
std::optional<QString> tnTrimmedVersion(const QString &version, qint32 maxNumbers);
QString tnTrimmedVersion(const QString &version);

// -1 when the version is older than the other, 0 when equal, 1 when newer,
// number by number: "1.10" is newer than "1.9".
qint32 tnVersionCompare(const QString &version, const QString &other);

} // namespace TNUtils
