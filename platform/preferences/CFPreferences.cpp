/*
 * Turns a domain name into the one object that keeps that domain's file in this process, and hands
 * reads, changes and synchronises on to it. The calls reach it through domainFor, which gives null
 * for a name that cannot be a file name; a read then gives null, a synchronise false, and a change
 * is dropped. No object exists to remember that failure, so preferencesError checks the name
 * again.
 */
#include "platform/preferences/CFPreferences.h"

#include "platform/foundation/PathStandardization.h"
#include "platform/preferences/PreferenceDomain.h"

#include <map>
#include <memory>

using platform::PlistRef;
using platform::PreferenceDomain;

namespace {

// The domain name becomes a file name, so it must not lead out of the folder.
QString domainNameProblem(const QString &applicationID)
{
    if (applicationID.isEmpty())
        return QStringLiteral("a domain needs a name");
    // The slash is what would lead out: "../Escape" would become Library/Escape.plist in the home
    // folder.
    if (applicationID == u"." || applicationID == u".." || applicationID.contains(u'/')
        || applicationID.contains(QChar(0)))
        return QStringLiteral("\"%1\" cannot name a preference domain").arg(applicationID);
    return {};
}

// Domains are kept by file path, so a process that moves to another home
// folder (a test, a private desktop) starts afresh there.
PreferenceDomain *domainFor(const QString &applicationID)
{
    if (!domainNameProblem(applicationID).isEmpty())
        return nullptr;
    static std::map<QString, std::unique_ptr<PreferenceDomain>> domains;
    const QString path = platform::preferencesFolderPath() + u'/' + applicationID + QStringLiteral(".plist");
    // A new path gets an empty slot, filled just below. The object then stays for the life of the
    // process, so a change set in one call is still pending in the next.
    auto &domain = domains[path];
    if (!domain)
        domain = std::make_unique<PreferenceDomain>(path);
    return domain.get();
}

} // namespace

namespace platform {

QString preferencesFolderPath()
{
    return NSHomeDirectory() + QStringLiteral("/Library/Preferences");
}

QString preferencesError(const QString &applicationID)
{
    const QString problem = domainNameProblem(applicationID);
    // domainFor refuses just what domainNameProblem reports, so it is not null here.
    return problem.isEmpty() ? domainFor(applicationID)->lastError() : problem;
}

} // namespace platform

bool CFPreferencesSynchronize(const QString &applicationID, platform::PreferencesUser, platform::PreferencesHost)
{
    PreferenceDomain *domain = domainFor(applicationID);
    return domain && domain->synchronize();
}

PlistRef CFPreferencesCopyValue(const QString &key, const QString &applicationID, platform::PreferencesUser,
                                platform::PreferencesHost)
{
    PreferenceDomain *domain = domainFor(applicationID);
    return domain ? domain->value(key) : nullptr;
}

void CFPreferencesSetValue(const QString &key, const PlistRef &value, const QString &applicationID,
                           platform::PreferencesUser, platform::PreferencesHost)
{
    if (PreferenceDomain *domain = domainFor(applicationID))
        domain->setValue(key, value);
}
