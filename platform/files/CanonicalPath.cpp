/*
 * Resolves paths through realpath and splits and joins them as plain text. canonicalPath can keep
 * a final link by resolving only its folder and appending the last component.
 */
#include "platform/files/CanonicalPath.h"

#include <cstdlib>
#include <memory>

namespace platform {

namespace {
std::optional<QByteArray> realPath(const QByteArray &path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QByteArray(resolved.get());
}
} // namespace

std::optional<QByteArray> canonicalPath(const QByteArray &path, FinalLink finalLink)
{
    // An embedded NUL would cut the path short in the C call and resolve another item.
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray leaf = path.mid(slash + 1);
    // An empty leaf (trailing separator), "." and ".." are never links themselves.
    if (finalLink == FinalLink::Follow || leaf.isEmpty() || leaf == "." || leaf == "..")
        return realPath(path);
    // "a" gives ".", "/a" gives "/", and "x/a" gives "x".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const std::optional<QByteArray> realFolder = realPath(folder);
    if (!realFolder)
        return std::nullopt;
    // The leaf is not looked up, so the item itself need not exist.
    return childOfPath(*realFolder, leaf);
}

QByteArray parentOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray lastComponentOfPath(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray childOfPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace platform
