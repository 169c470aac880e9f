#include "platform/preferences/PreferenceDomain.h"

#include "platform/foundation/PropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <algorithm>

namespace platform {

namespace {

// A write holds the lock for milliseconds; a lock this old was left by a
// writer that hangs or died on another host. One of a dead local process is
// broken at once.
constexpr int kStaleLockMilliseconds = 10'000;
// Longer than any healthy writer needs; a synchronise that gives up keeps
// its changes pending for the next one.
constexpr int kLockWaitMilliseconds = 5'000;
// QLockFile's own wait doubles its pauses up to seconds, so a writer that
// synchronises in a loop could hold the lock at every try; short, even
// pauses find the gaps between its writes.
constexpr int kLockRetryMilliseconds = 10;

bool lockWithin(QLockFile &lock, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(kLockRetryMilliseconds);
    }
    return true;
}

QString lockFailure(const QLockFile &lock)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another process holds the lock");
    case QLockFile::PermissionError:
        return QStringLiteral("permission denied");
    default:
        return QStringLiteral("the lock file cannot be made");
    }
}

} // namespace

PlistRef PreferenceDomain::value(const QString &key)
{
    loadOnce();
    const auto pending = std::find_if(m_pending.cbegin(), m_pending.cend(),
                                      [&key](const auto &change) { return change.first == key; });
    if (pending != m_pending.cend())
        return pending->second;
    return m_stored->value(key);
}

void PreferenceDomain::setValue(const QString &key, const PlistRef &value)
{
    PlistRef kept;
    if (value) {
        // Checked here, key and all, so that a value that can never be
        // written does not block every later synchronise of the domain.
        auto probe = PlistDictionary::create();
        probe->set(key, value);
        const PlistWriteResult check = writePropertyList(*probe, PlistFormat::Binary);
        if (!check) {
            fail(QStringLiteral("%1: the value of \"%2\" is refused: %3").arg(m_path, key, check.error));
            return;
        }
        kept = deepCopy(*value, PlistMutability::Immutable);
    }
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                      [&key](const auto &change) { return change.first == key; });
    if (pending != m_pending.end())
        pending->second = std::move(kept);
    else
        m_pending.emplace_back(key, std::move(kept));
}

bool PreferenceDomain::synchronize()
{
    m_loaded = true;
    if (!m_pending.empty())
        return writeMerged();
    FileRead read = readFile();
    if (!read.dictionary)
        return fail(read.error);
    adopt(std::move(read.dictionary));
    m_error.clear();
    return true;
}

PreferenceDomain::FileRead PreferenceDomain::readFile() const
{
    const PlistReadResult read = readPropertyListFile(m_path);
    if (!read) {
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink())
            return {PlistDictionary::create(PlistMutability::Immutable), {}};
        return {nullptr, read.error + QStringLiteral("; the file is left as it is")};
    }
    auto dictionary = std::const_pointer_cast<const PlistValue>(read.value)->asDictionary();
    if (!dictionary)
        return {nullptr, m_path + QStringLiteral(": the root is not a dictionary; the file is left as it is")};
    return {std::move(dictionary), {}};
}

void PreferenceDomain::loadOnce()
{
    if (m_loaded)
        return;
    m_loaded = true;
    FileRead read = readFile();
    if (read.dictionary)
        m_stored = std::move(read.dictionary);
    else
        fail(read.error);
}

std::shared_ptr<const PlistDictionary> PreferenceDomain::merged(const PlistDictionary &base) const
{
    auto result = PlistDictionary::create(PlistMutability::Mutable);
    for (const auto &[key, value] : base.entries())
        result->set(key, value);
    for (const auto &[key, value] : m_pending) {
        if (value)
            result->set(key, value);
        else
            result->remove(key);
    }
    return result;
}

bool PreferenceDomain::writeMerged()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(folder + QStringLiteral(": the folder cannot be made"));
    // Every writer reads, merges and replaces under this lock, so that no
    // writer's keys are lost to another's; readers need none, as the file
    // is only ever replaced whole.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMilliseconds);
    if (!lockWithin(lock, kLockWaitMilliseconds))
        return fail(QStringLiteral("%1.lock: %2").arg(m_path, lockFailure(lock)));

    FileRead read = readFile();
    if (!read.dictionary)
        return fail(read.error);
    adopt(std::move(read.dictionary));
    auto result = merged(*m_stored);
    if (!(*result == *m_stored)) {
        const PlistWriteResult written = writePropertyListFile(*result, PlistFormat::Binary, m_path);
        if (!written)
            return fail(written.error);
        m_stored = std::move(result);
    }
    m_pending.clear();
    m_error.clear();
    return true;
}

void PreferenceDomain::adopt(std::shared_ptr<const PlistDictionary> dictionary)
{
    if (*dictionary == *m_stored)
        return;
    m_stored = std::move(dictionary);
}

bool PreferenceDomain::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

} // namespace platform
