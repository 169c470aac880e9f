#pragma once
// Real files for tests (of the platform and of the helper library), in a
// fresh temporary folder. The working folder lies two levels inside the
// temporary one, so that the search for a moved item (which starts at most
// three folders above it) never leaves the temporary folder, whatever a test
// does inside the working folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

class ScratchFolder {
public:
    ScratchFolder()
    {
        const QString working = m_temporary.path() + QStringLiteral("/above/scratch");
        if (m_temporary.isValid() && QDir().mkpath(working))
            m_path = QFileInfo(working).canonicalFilePath();
    }

    bool isValid() const { return !m_path.isEmpty(); }

    // The canonical path of the working folder, or of an item inside it.
    QString path() const { return m_path; }
    QString path(const QString &relative) const { return m_path + u'/' + relative; }

    // Each makes its parent folders and answers the new item's path, or an
    // empty string when it could not.
    QString makeFile(const QString &relative, const QByteArray &content = "content") const
    {
        const QString file = path(relative);
        QFile out(file);
        if (!QDir().mkpath(QFileInfo(file).path()) || !out.open(QIODevice::NewOnly) || out.write(content) != content.size())
            return {};
        return file;
    }

    QString makeFolder(const QString &relative) const
    {
        const QString folder = path(relative);
        return QDir().mkpath(folder) ? folder : QString();
    }

    QString makeLink(const QString &relative, const QString &target) const
    {
        const QString link = path(relative);
        if (!QDir().mkpath(QFileInfo(link).path()) || ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
            return {};
        return link;
    }

    // Renames or moves an item inside the working folder.
    bool move(const QString &from, const QString &to) const
    {
        return QDir().mkpath(QFileInfo(path(to)).path())
            && ::rename(QFile::encodeName(path(from)).constData(), QFile::encodeName(path(to)).constData()) == 0;
    }

private:
    QTemporaryDir m_temporary;
    QString m_path;
};
