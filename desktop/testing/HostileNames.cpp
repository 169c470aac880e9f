/*
 * Makes the names from a fixed list and a seeded random generator, and lists a folder's whole
 * content as sorted text, so that two listings can be compared with ==.
 */
#include "desktop/testing/HostileNames.h"

#include <QDirIterator>
#include <QRandomGenerator>

namespace desktop::testing {

namespace {

QStringList trickyNames()
{
    return {
        QStringLiteral("\"double\" and 'single' quotes"),
        QStringLiteral("back\\slash and \\\\ two"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("carriage\rreturn and\ttab"),
        QStringLiteral("colon:in:the:name"),
        QStringLiteral(":leading colon"),
        QStringLiteral("-leading dash"),
        QStringLiteral("--two dashes"),
        QStringLiteral("-"),
        QStringLiteral("$HOME $(echo no) `echo no` ;|&<>*?[]{}"),
        QStringLiteral("%41%2F percent escapes%"),
        QStringLiteral("#hash?query=1&and=2"),
        QStringLiteral("file:%2F%2Flooks like a URL"),
        QStringLiteral(" leading and trailing spaces "),
        QStringLiteral(".hidden"),
        QStringLiteral("..dots.."),
        QStringLiteral("e\u0301 composed \u00E9 and \u202Eright to left"),
        QString(255, u'a'),
        QString(127, u'\u00E9') + u'x',          // 255 bytes in two-byte letters
        QString(85, u'\u6587'),                  // 255 bytes in three-byte letters
        QString::fromUcs4(U"\U0001F4C1", 1).repeated(63) + QStringLiteral("abc"), // 252 bytes in four-byte ones
    };
}

// Random names from an alphabet of troublemakers, 1 to 255 bytes long.
QStringList randomNames(int count)
{
    static const QString alphabet = QStringLiteral("ab\"'\\\n\r\t:-$`;|&*? %#.=~\u00E9\u6587");
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    QRandomGenerator random(255);
    QStringList names;
    while (names.size() < count) {
        QString name;
        // bounded(255) gives 0 to 254, hence 1 to 255 bytes.
        const int wanted = 1 + int(random.bounded(255));
        while (true) {
            const QChar next = alphabet.at(int(random.bounded(alphabet.size())));
            // The limit counts UTF-8 bytes, not letters: with 2 bytes wanted, "a" followed by a
            // two-byte letter would make 3, so the name stays "a". With 1 wanted and a longer
            // letter first, the name stays empty and is dropped below.
            if ((name + next).toUtf8().size() > wanted)
                break;
            name += next;
        }
        if (name != QLatin1String(".") && name != QLatin1String("..") && !name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace

QStringList hostileNames(int randomCount)
{
    return trickyNames() + randomNames(randomCount);
}

QStringList tree(const QString &folder)
{
    QStringList entries;
    // Hidden and System bring in dot files and broken links, which the default filter leaves out.
    // Links to folders are listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append((it.fileInfo().isDir() ? QStringLiteral("d ") : QStringLiteral("f ")) + path);
    }
    // The iterator promises no order, so unsorted lists of an unchanged folder could differ.
    entries.sort();
    return entries;
}

} // namespace desktop::testing
