#include "desktop/mdindex/IndexStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace mdindex {

namespace {

constexpr char kMagic[8] = {'F', 'R', 'M', 'D', 'I', 'D', 'X', '1'};
constexpr quint32 kVersion = 1;
constexpr qint64 kLargestFile = qint64(1) << 32;
// Number, name length, modification time and flags: the least a folder takes.
constexpr qint64 kSmallestRecord = 4 + 2 + 8 + 1;

quint64 fnv1a(const char *data, qsizetype size)
{
    quint64 sum = 0xcbf29ce484222325ULL;
    for (qsizetype i = 0; i < size; ++i) {
        sum ^= quint8(data[i]);
        sum *= 0x100000001b3ULL;
    }
    return sum;
}

std::vector<std::string> sortedMountPoints(const platform::SearchScope &scope)
{
    std::vector<std::string> points(scope.mountPoints.begin(), scope.mountPoints.end());
    std::sort(points.begin(), points.end());
    return points;
}

class Writer
{
public:
    template<typename T>
    void number(T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            m_bytes.append(char(quint64(value) >> (8 * i)));
    }
    void bytes(std::string_view data) { m_bytes.append(data.data(), qsizetype(data.size())); }
    void strings(const std::vector<std::string> &list)
    {
        number(quint32(list.size()));
        for (const std::string &item : list) {
            number(quint32(item.size()));
            bytes(item);
        }
    }
    QByteArray &result() { return m_bytes; }

private:
    QByteArray m_bytes;
};

class Reader
{
public:
    Reader(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    template<typename T>
    bool number(T *value)
    {
        if (m_size - m_at < qsizetype(sizeof(T)))
            return false;
        quint64 read = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            read |= quint64(quint8(m_data[m_at + qsizetype(i)])) << (8 * i);
        *value = T(read);
        m_at += sizeof(T);
        return true;
    }
    bool bytes(qsizetype length, std::string_view *out)
    {
        if (length < 0 || m_size - m_at < length)
            return false;
        *out = std::string_view(m_data + m_at, size_t(length));
        m_at += length;
        return true;
    }
    bool strings(std::vector<std::string> *list)
    {
        quint32 count = 0;
        if (!number(&count) || count > left() / 4)
            return false;
        for (quint32 i = 0; i < count; ++i) {
            quint32 length = 0;
            std::string_view item;
            if (!number(&length) || length > 4096 || !bytes(length, &item))
                return false;
            list->emplace_back(item);
        }
        return true;
    }
    qsizetype left() const { return m_size - m_at; }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

// Writes every byte to the open file and makes the disk hold them; 0, or
// the errno of what the kernel refused (a full disk, a quota, a file size
// limit). QFileDevice takes a write the disk cut short for a success of
// fewer bytes and loses the reason, which then reads "Unknown error".
int writeToDisk(int descriptor, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= size_t(written);
    }
    // Some file systems keep the failure for the flush (a network one).
    if (::fdatasync(descriptor) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

bool isFolderName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".."
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

QString indexFilePath(const platform::SearchScope &scope)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &root : scope.roots)
        hash.addData(QByteArrayView(root.data(), qsizetype(root.size() + 1)));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache + QStringLiteral("/frestle-metadata/folders-")
        + QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".index");
}

QByteArray serializeIndex(const FolderIndex &index, const platform::SearchScope &scope)
{
    Writer out;
    out.bytes(std::string_view(kMagic, sizeof kMagic));
    out.number(kVersion);
    out.strings(scope.roots);
    out.strings(sortedMountPoints(scope));
    out.number(quint64(index.folderCount()));
    // Breadth first from the roots, numbering folders as they are written.
    std::vector<quint32> numberOf(index.idLimit(), 0);
    std::deque<EntryId> queue(index.roots().begin(), index.roots().end());
    quint32 written = 0;
    while (!queue.empty()) {
        const EntryId id = queue.front();
        queue.pop_front();
        const FolderEntry &entry = index.entry(id);
        numberOf[id] = ++written;
        out.number(quint32(entry.parent ? numberOf[entry.parent] : 0));
        const std::string_view name = index.name(id); // a root's is its path
        out.number(quint16(name.size()));
        out.bytes(name);
        out.number(qint64(entry.modified));
        out.number(quint8(entry.flags & MountPoint));
        index.forEachChild(id, [&](EntryId child) { queue.push_back(child); });
    }
    Q_ASSERT(written == index.folderCount());
    QByteArray &bytes = out.result();
    const quint64 sum = fnv1a(bytes.constData(), bytes.size());
    for (size_t i = 0; i < 8; ++i)
        bytes.append(char(sum >> (8 * i)));
    return bytes;
}

std::optional<FolderIndex> deserializeIndex(const QByteArray &bytes, const platform::SearchScope &scope,
                                            QString *error)
{
    const auto fail = [&](const char *why) {
        *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (bytes.size() < qsizetype(sizeof kMagic) + 8 || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return fail("not an index file");
    const qsizetype body = bytes.size() - 8;
    quint64 stored = 0;
    for (size_t i = 0; i < 8; ++i)
        stored |= quint64(quint8(bytes[body + qsizetype(i)])) << (8 * i);
    if (stored != fnv1a(bytes.constData(), body))
        return fail("the index file is damaged");

    Reader in(bytes.constData() + sizeof kMagic, body - qsizetype(sizeof kMagic));
    quint32 version = 0;
    std::vector<std::string> roots;
    std::vector<std::string> mountPoints;
    quint64 count = 0;
    if (!in.number(&version) || version != kVersion)
        return fail("the index file is of another version");
    if (!in.strings(&roots) || !in.strings(&mountPoints) || !in.number(&count))
        return fail("the index file is cut short");
    if (roots != scope.roots || mountPoints != sortedMountPoints(scope))
        return fail("the index file is of another scope");
    if (count > quint64(in.left() / kSmallestRecord) || count >= 0xFFFFFF00)
        return fail("the index file claims more folders than it holds");

    // The count only bounds the loop: room is made folder by folder as each
    // is read, so that a file that claims more than it holds (a sparse one
    // with a right sum) costs what its real folders cost, not what it claims
    // (an entry takes three times the bytes of the least record).
    FolderIndex index;
    size_t rootsSeen = 0;
    for (EntryId number = 1; number <= count; ++number) {
        quint32 parent = 0;
        quint16 length = 0;
        std::string_view name;
        qint64 modified = 0;
        quint8 flags = 0;
        if (!in.number(&parent) || !in.number(&length) || !in.bytes(length, &name) || !in.number(&modified)
            || !in.number(&flags))
            return fail("the index file is cut short");
        if (parent >= number || (flags & ~quint8(MountPoint)) || modified < 0)
            return fail("the index file is malformed");
        index.reserveIds(number + 1);
        if (parent == 0) {
            // Roots come first, each a root of the scope, once.
            const auto &placed = index.roots();
            if (number != ++rootsSeen || std::find(roots.begin(), roots.end(), name) == roots.end()
                || std::any_of(placed.begin(), placed.end(), [&](EntryId r) { return index.name(r) == name; }))
                return fail("the index file is malformed");
            index.place(number, 0, name, modified, flags, kNoWatch);
            continue;
        }
        if (!index.isLive(parent) || (index.entry(parent).flags & MountPoint) || !isFolderName(name)
            || index.child(parent, name))
            return fail("the index file is malformed");
        index.place(number, parent, name, modified, flags, kNoWatch);
    }
    if (in.left() != 0)
        return fail("the index file has bytes after its end");
    index.finishPlacing();
    return index;
}

bool saveIndex(const FolderIndex &index, const platform::SearchScope &scope, const QString &path, QString *error)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot make the folder of ") + path;
        return false;
    }
    // A service killed while it saved leaves its temporary file (the index's
    // name and six letters); a minute old, no writer holds it any more.
    const QDir folder = target.absoluteDir();
    for (const QFileInfo &left : folder.entryInfoList({target.fileName() + QStringLiteral(".??????")}, QDir::Files)) {
        if (left.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
            QFile::remove(left.absoluteFilePath());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The user's own folder names: for the user's eyes only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = serializeIndex(index, scope);
    if (const int refused = writeToDisk(file.handle(), bytes)) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ")
            + QString::fromStdString(std::generic_category().message(refused));
        file.cancelWriting(); // the temporary file goes with the object
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot replace ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

std::optional<FolderIndex> loadIndex(const QString &path, const platform::SearchScope &scope, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > kLargestFile) {
        *error = QStringLiteral("the index file is too large");
        return std::nullopt;
    }
    return deserializeIndex(file.readAll(), scope, error);
}

} // namespace mdindex
