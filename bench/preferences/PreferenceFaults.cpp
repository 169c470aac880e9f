// Preferences under faults: two processes write keys into one domain, each
// saying "ack KEY" once a synchronise that wrote the key has returned true,
// while a killer sends one of them SIGKILL at random moments and starts it
// again. Afterwards one more writer runs to its end, and the domain must
// hold every acknowledged key with its value, and the preferences folder
// nothing but the domain file (no temporary, no lock, no lock guard).
// Then each of a dozen kinds of corrupt domain file is put in place and
// written at, with kills, by both writers: the file must stay as it was.
//
//   bench_preference_faults [--kills N] [--mean-delay MS] [--corrupt-rounds N] [--seed N]
//
// It prints its counts and exits with status 1 when a check failed. It is
// not part of the test run; docs/hardening.md gives its figures.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListValue.h"
#include "platform/preferences/CFPreferences.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <memory>

using platform::PlistValue;

namespace {

const QString kDomain = QStringLiteral("org.frestle.stress");

// The writer: sets KEY = n for n from start on, one synchronise each, and
// acknowledges each key that a successful synchronise wrote. With a count,
// it stops after that many.
int writer(const QString &prefix, qint64 start, qint64 count)
{
    for (qint64 n = start; count < 0 || n < start + count; ++n) {
        const QString key = prefix + QString::number(n);
        CFPreferencesSetValue(key, PlistValue::fromInteger(n), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        QElapsedTimer clock;
        clock.start();
        const bool written = CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        const long long milliseconds = clock.elapsed();
        if (written) {
            std::printf("ack %s %lld %lld\n", qPrintable(key), static_cast<long long>(n), milliseconds);
        } else {
            std::printf("fail %lld %s\n", milliseconds, qPrintable(platform::preferencesError(kDomain).simplified()));
            // A corrupt file stays; the change stays pending. Try the next
            // key, as an application would on its next change.
        }
        std::fflush(stdout);
    }
    return 0;
}

// One writer process as the killer sees it.
struct Writer {
    std::unique_ptr<QProcess> process;
    QString prefix;
    QByteArray pending; // an unfinished line
};

class Stress
{
public:
    Stress(const QString &program, const QString &home, quint32 seed)
        : m_program(program), m_home(home), m_random(seed)
    {
    }

    // Runs two writers and kills one of them `kills` times; true when no
    // writer failed to start.
    bool run(int kills, int meanDelayMs)
    {
        for (int id = 0; id < 2; ++id)
            start(id);
        QEventLoop loop;
        QTimer killer;
        killer.setSingleShot(true);
        QObject::connect(&killer, &QTimer::timeout, &loop, [&] {
            const int id = int(m_random.bounded(2));
            Writer &victim = m_writers[id];
            kill(victim);
            collect(victim);
            ++m_kills;
            if (m_kills >= kills) {
                loop.quit();
                return;
            }
            start(id);
            killer.start(int(m_random.bounded(2 * meanDelayMs + 1)));
        });
        killer.start(int(m_random.bounded(2 * meanDelayMs + 1)));
        loop.exec();
        for (Writer &writer : m_writers) {
            kill(writer);
            collect(writer);
        }
        return true;
    }

    // One writer that runs to its end: it clears what killed ones left.
    bool finish()
    {
        Writer last{nullptr, QStringLiteral("last-"), {}};
        last.process = makeProcess({QStringLiteral("--writer"), last.prefix, QStringLiteral("0"), QStringLiteral("1")});
        last.process->start();
        const bool done = last.process->waitForFinished(60'000) && last.process->exitCode() == 0;
        collect(last);
        return done;
    }

    int kills() const { return m_kills; }
    const QHash<QString, qint64> &acknowledged() const { return m_acknowledged; }
    int failures() const { return m_failures; }
    // The longest synchronisation that returned, in ms.
    qint64 slowest() const { return m_slowest; }

private:
    static void kill(Writer &writer)
    {
        // A writer that has ended has no process id, and pid 0 would be our
        // own process group.
        if (const pid_t pid = pid_t(writer.process->processId()); pid > 0)
            ::kill(pid, SIGKILL);
        writer.process->waitForFinished();
    }

    std::unique_ptr<QProcess> makeProcess(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(m_program);
        process->setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardErrorFile(QProcess::nullDevice());
        return process;
    }

    void start(int id)
    {
        Writer &writer = m_writers[id];
        // Every start writes keys of its own, so an acknowledgement names
        // one write of one process.
        writer.prefix = QStringLiteral("w%1g%2-").arg(id).arg(m_generation++);
        writer.pending.clear();
        writer.process = makeProcess({QStringLiteral("--writer"), writer.prefix, QStringLiteral("--"), QStringLiteral("0"),
                                      QStringLiteral("-1")});
        QProcess *process = writer.process.get();
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this, id] { collect(m_writers[id]); });
        process->start();
        process->waitForStarted();
    }

    void collect(Writer &writer)
    {
        writer.pending += writer.process->readAllStandardOutput();
        qsizetype end;
        while ((end = writer.pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = writer.pending.left(end).split(' ');
            writer.pending.remove(0, end + 1);
            if (words.value(0) == "ack" && words.size() == 4) {
                m_acknowledged.insert(QString::fromUtf8(words[1]), words[2].toLongLong());
                m_slowest = std::max(m_slowest, words[3].toLongLong());
            } else if (words.value(0) == "fail") {
                ++m_failures;
                m_slowest = std::max(m_slowest, words.value(1).toLongLong());
            }
        }
    }

    QString m_program;
    QString m_home;
    QRandomGenerator m_random;
    Writer m_writers[2];
    int m_generation = 0;
    int m_kills = 0;
    int m_failures = 0;
    qint64 m_slowest = 0;
    QHash<QString, qint64> m_acknowledged;
};

QString preferencesFolder(const QString &home)
{
    return home + QStringLiteral("/Library/Preferences");
}

QString domainFile(const QString &home)
{
    return preferencesFolder(home) + u'/' + kDomain + QStringLiteral(".plist");
}

QStringList leftovers(const QString &home)
{
    QStringList names = QDir(preferencesFolder(home)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(kDomain + QStringLiteral(".plist"));
    return names;
}

// A dozen ways for a domain file to be broken; none of them may ever be
// written over.
QList<std::pair<const char *, QByteArray>> corruptFiles()
{
    const auto binary = [](const PlistValue &value) {
        return platform::writePropertyList(value, platform::PlistFormat::Binary).bytes;
    };
    auto dictionary = platform::PlistDictionary::create(platform::PlistMutability::Mutable);
    dictionary->set(QStringLiteral("Kept"), PlistValue::fromString(QStringLiteral("by the user")));
    dictionary->set(QStringLiteral("Number"), PlistValue::fromInteger(42));
    const QByteArray good = binary(*dictionary);
    QByteArray badOffset = good;
    badOffset[badOffset.size() - 1] = char(0x7F); // the offset table lies beyond the file
    // One array holding itself: object 0 is [object 0].
    QByteArray cycle("bplist00\xA1\x00", 10);
    cycle.append(char(8));                                     // offset table: object 0 at 8
    cycle.append(QByteArray(6, '\0'));                        // trailer: unused
    cycle.append(char(1)).append(char(1));                    // offset and reference sizes
    cycle.append(QByteArray("\0\0\0\0\0\0\0\1", 8));          // one object
    cycle.append(QByteArray(8, '\0'));                        // the root is object 0
    cycle.append(QByteArray("\0\0\0\0\0\0\0\x0A", 8));        // the offset table at 10
    QRandomGenerator random(12);
    QByteArray noise(4096, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    return {
        {"empty", QByteArray()},
        {"random bytes", noise},
        {"binary cut in half", good.left(good.size() / 2)},
        {"binary header and noise", QByteArray("bplist00") + noise.left(100)},
        {"binary offset table outside", badOffset},
        {"binary reference cycle", cycle},
        {"binary root a string", binary(*PlistValue::fromString(QStringLiteral("not a dictionary")))},
        {"XML cut short", xmlHead + "<dict><key>Kept</key><string>by the"},
        {"XML root an array", xmlHead + "<array><string>x</string></array></plist>\n"},
        {"XML invalid UTF-8", xmlHead + "<dict><key>K\xFF</key><string>v</string></dict></plist>\n"},
        {"XML duplicate keys", xmlHead + "<dict><key>K</key><string>1</string><key>K</key><string>2</string></dict></plist>\n"},
        {"XML entity declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a \"aaaa\">]>\n"
                                   "<plist version=\"1.0\"><dict><key>K</key><string>&a;</string></dict></plist>\n"},
        {"XML nested 1000 deep", xmlHead + QByteArray("<array>").repeated(1000) + QByteArray("</array>").repeated(1000)
                                     + "</plist>\n"},
    };
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Two preference writers of one domain under random SIGKILLs."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("kills"), QStringLiteral("How many kills (default 2000)."), QStringLiteral("N"),
                      QStringLiteral("2000")});
    parser.addOption({QStringLiteral("mean-delay"),
                      QStringLiteral("The mean time between kills in ms, drawn evenly from 0 to twice it (default 60)."),
                      QStringLiteral("MS"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("corrupt-rounds"),
                      QStringLiteral("Kills while each corrupt file is written at (default 20)."), QStringLiteral("N"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("The random seed (default 1)."), QStringLiteral("N"),
                      QStringLiteral("1")});
    parser.addOption({QStringLiteral("writer"), QStringLiteral("Internal: be a writer."), QStringLiteral("PREFIX")});
    parser.addPositionalArgument(QStringLiteral("START COUNT"), QStringLiteral("Internal: the writer's first key and count."));
    parser.process(application);

    if (parser.isSet(QStringLiteral("writer"))) {
        const QStringList numbers = parser.positionalArguments();
        return writer(parser.value(QStringLiteral("writer")), numbers.value(0).toLongLong(), numbers.value(1).toLongLong());
    }

    bool ok = false;
    const int kills = parser.value(QStringLiteral("kills")).toInt(&ok);
    const int corruptRounds = ok ? parser.value(QStringLiteral("corrupt-rounds")).toInt(&ok) : 0;
    const quint32 seed = ok ? parser.value(QStringLiteral("seed")).toUInt(&ok) : 0;
    const int meanDelay = ok ? parser.value(QStringLiteral("mean-delay")).toInt(&ok) : 0;
    if (!ok || kills < 1 || corruptRounds < 0 || meanDelay < 0) {
        std::fprintf(stderr, "bench_preference_faults: give whole numbers: --kills 1 or more, --mean-delay, "
                             "--corrupt-rounds and --seed 0 or more\n");
        return 2;
    }
    const QString program = QCoreApplication::applicationFilePath();
    bool passed = true;

    // Two writers and the killer, then one writer to its end.
    QTemporaryDir home;
    QElapsedTimer clock;
    clock.start();
    Stress stress(program, home.path(), seed);
    stress.run(kills, meanDelay);
    const QStringList leftBehind = leftovers(home.path());
    const bool finished = stress.finish();
    const platform::PlistReadResult read = platform::readPropertyListFile(domainFile(home.path()));
    const auto stored = read ? read.value->asDictionary() : nullptr;
    int lost = 0;
    for (auto key = stress.acknowledged().cbegin(); key != stress.acknowledged().cend(); ++key) {
        const platform::PlistRef value = stored ? stored->value(key.key()) : nullptr;
        if (!value || value->asInteger() != key.value())
            ++lost;
    }
    const QStringList remaining = leftovers(home.path());
    std::printf("kills: %d in %.1f s, %d ms apart on average\n", stress.kills(), clock.elapsed() / 1000.0, meanDelay);
    std::printf("acknowledged keys: %lld, lost: %d\n", static_cast<long long>(stress.acknowledged().size()), lost);
    std::printf("synchronisations that failed: %d; the longest took %lld ms\n", stress.failures(),
                static_cast<long long>(stress.slowest()));
    std::printf("left beside the domain at the last kill: %lld (%s)\n", static_cast<long long>(leftBehind.size()),
                qPrintable(leftBehind.join(QStringLiteral(", "))));
    std::printf("left beside the domain after one more writer: %lld%s%s\n", static_cast<long long>(remaining.size()),
                remaining.isEmpty() ? "" : ": ", qPrintable(remaining.join(QStringLiteral(", "))));
    passed = passed && finished && stored && lost == 0 && remaining.isEmpty();
    if (!finished || !stored)
        std::printf("the last writer did not finish, or the domain does not read: %s\n", qPrintable(read.error));

    // Corrupt files are never written over, kills or not.
    int overwritten = 0;
    int acknowledgedOverCorrupt = 0;
    const auto corrupt = corruptFiles();
    for (const auto &[kind, bytes] : corrupt) {
        QTemporaryDir corruptHome;
        const QString file = domainFile(corruptHome.path());
        if (!writeFile(file, bytes)) {
            std::printf("cannot write the corrupt file (%s)\n", kind);
            passed = false;
            continue;
        }
        Stress writers(program, corruptHome.path(), seed);
        if (corruptRounds > 0)
            writers.run(corruptRounds, meanDelay);
        writers.finish();
        QFile after(file);
        const bool same = after.open(QIODevice::ReadOnly) && after.readAll() == bytes;
        overwritten += same ? 0 : 1;
        acknowledgedOverCorrupt += int(writers.acknowledged().size());
        std::printf("corrupt file, %s: %s, %d kills, %d failed synchronisations, the longest %lld ms\n", kind,
                    same ? "kept" : "WRITTEN OVER", writers.kills(), writers.failures(),
                    static_cast<long long>(writers.slowest()));
    }
    std::printf("corrupt kinds: %lld, written over: %d, keys acknowledged over them: %d\n",
                static_cast<long long>(corrupt.size()), overwritten, acknowledgedOverCorrupt);
    passed = passed && overwritten == 0 && acknowledgedOverCorrupt == 0;
    std::printf("%s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
