#include "platform/preferences/PreferenceDomain.h"

#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// QLockFile breaks a stale lock under a guard, "<lock>.rmlock", which it
// breaks in turn under "<lock>.rmlock.rmlock", and so on. A writer killed
// while it holds a guard leaves it behind, and nobody looks at a guard again
// unless the lock it guards is stale with the guard in place.
const QLatin1StringView kGuardSuffix(".rmlock");

// A lock file untouched this long has been written whole by a live holder.
constexpr qint64 kLockMakingMilliseconds = 1'000;

// QLockFile takes a lock by making its file, flocking it and then writing
// its holder's pid into it, and holds the flock as long as the lock. A
// writer killed between making the file and writing the pid leaves a lock
// without a holder, which QLockFile calls stale only once it is older than
// the stale time, failing every synchronise meanwhile. A lock file that
// nobody flocks and that nobody has written to for a second has no holder:
// it is removed, under QLockFile's own guard so that no other breaker of a
// stale lock works on it at the same time.
void removeUnheldLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0
        || QDateTime::currentMSecsSinceEpoch() - (qint64(named.st_mtim.tv_sec) * 1000 + named.st_mtim.tv_nsec / 1'000'000)
               < kLockMakingMilliseconds)
        return;
    QLockFile guard(path + kGuardSuffix);
    if (!guard.tryLock(0))
        return;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        ::unlink(name.constData());
    ::close(fd);
}

bool lockWithin(QLockFile &lock, const QString &path, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        removeUnheldLock(path);
        QThread::msleep(kLockRetryMilliseconds);
    }
    return true;
}

bool isGuardChain(QStringView suffixes)
{
    for (; !suffixes.isEmpty(); suffixes = suffixes.sliced(kGuardSuffix.size())) {
        if (!suffixes.startsWith(kGuardSuffix))
            return false;
    }
    return true;
}

// QSaveFile writes a replacement to a temporary (or, where the file system
// allows it, an unnamed file that gets this name just before the rename)
// named after its file: a dot and six random letters.
bool isTemporaryOf(QStringView entry, QStringView fileName)
{
    constexpr qsizetype kRandomLetters = 6;
    if (entry.size() != fileName.size() + 1 + kRandomLetters || !entry.startsWith(fileName)
        || entry[fileName.size()] != u'.')
        return false;
    const QStringView letters = entry.last(kRandomLetters);
    return std::all_of(letters.begin(), letters.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// Only a writer that holds the domain's lock has a temporary, and the caller
// holds it now: a temporary it finds was left by a writer that died, or
// belongs to one so slow that its lock was broken as stale. That one still
// holds the flock it took on its temporary (replaceFile), up to the instant
// before the rename, so a temporary that nobody holds is a dead writer's.
void removeIfNobodyHolds(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        ::unlink(name.constData());
    ::close(fd);
}

// Replaces the file whole. The temporary is flocked from the moment it is
// opened until QSaveFile closes it just before the rename, so that the next
// writer tells it from one that a killed writer left.
QString replaceFile(const QString &path, const PlistValue &value)
{
    const PlistWriteResult written = writePropertyList(value, PlistFormat::Binary);
    if (!written)
        return written.error;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    // Nobody else has this new file open, so the lock is granted at once.
    ::flock(file.handle(), LOCK_EX | LOCK_NB);
    if (file.write(written.bytes) != written.bytes.size() || !file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return {};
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
    const QString lockPath = m_path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMilliseconds);
    if (!lockWithin(lock, lockPath, kLockWaitMilliseconds))
        return fail(QStringLiteral("%1.lock: %2").arg(m_path, lockFailure(lock)));
    clearLeftovers();

    FileRead read = readFile();
    if (!read.dictionary)
        return fail(read.error);
    adopt(std::move(read.dictionary));
    auto result = merged(*m_stored);
    if (!(*result == *m_stored)) {
        if (const QString error = replaceFile(m_path, *result); !error.isEmpty())
            return fail(error);
        m_stored = std::move(result);
    }
    m_pending.clear();
    m_error.clear();
    return true;
}

void PreferenceDomain::clearLeftovers() const
{
    const QFileInfo file(m_path);
    // Paths are joined by hand: QDir::filePath() takes a name that starts
    // with ":" for a resource and gives it back alone, relative to the
    // working folder, where it would name someone else's file.
    const QDir folder = file.absoluteDir();
    const QString folderPath = folder.path() + u'/';
    const QString fileName = file.fileName();
    const QString lockName = fileName + QStringLiteral(".lock");
    QStringList guards;
    for (const QString &entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (entry.size() > lockName.size() && entry.startsWith(lockName)
            && isGuardChain(QStringView(entry).sliced(lockName.size())))
            guards.append(entry);
        else if (isTemporaryOf(entry, fileName))
            removeIfNobodyHolds(folderPath + entry);
    }
    // The innermost guard first, so that breaking one needs no guard that is
    // stale itself. QLockFile breaks a guard whose holder is dead, or that
    // is older than a stale lock, and leaves one that a live process holds.
    std::sort(guards.begin(), guards.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &guard : std::as_const(guards)) {
        QLockFile lock(folderPath + guard);
        lock.setStaleLockTime(kStaleLockMilliseconds);
        if (lock.tryLock(0))
            lock.unlock();
    }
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
