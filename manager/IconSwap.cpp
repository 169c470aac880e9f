#include "manager/IconSwap.h"

#include "platform/foundation/BundleInfoFile.h"
#include "platform/foundation/PropertyList.h"

#include <QProcess>

namespace manager {

namespace {

const QString kIconKey = QStringLiteral("CFBundleIconFile");
const QString kFirstIcon = QStringLiteral("frestle1");
const QString kSecondIcon = QStringLiteral("frestle2");

// touch ends at once; this only keeps a hung file system from holding the
// window for ever.
constexpr int kTouchTimeoutMilliseconds = 30000;

// The exit status of touch, or -1 when it could not run or did not end.
int touch(const QString &bundlePath)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // An absolute path never reads as an option.
    process.start(kTouchProgram, {bundlePath});
    if (!process.waitForFinished(kTouchTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

void swapIcon(const QString &bundlePath, const std::function<bool(const QString &path)> &reveal, FailureReport &failures)
{
    const auto report = [&failures](const char *line) { failures.fail(QString::fromUtf8(line)); };
    // A relative path would name a file relative to wherever the manager
    // happens to run, and could reach touch as an option: it names no copy.
    // The file is the copy's own: a link in its place, or in place of
    // Contents, would have the swap rewrite a file elsewhere.
    const std::optional<QByteArray> bytes =
        bundlePath.startsWith(QLatin1Char('/')) ? platform::readBundleInfoFile(bundlePath) : std::nullopt;
    if (!bytes)
        return report("Could not read plist.");

    const platform::PlistReadResult read = platform::readPropertyList(*bytes, {platform::PlistMutability::Mutable, {}});
    if (!read)
        return failures.fail(read.error);
    const auto info = read.value->asDictionary();
    const std::optional<QString> icon = info ? info->stringForKey(kIconKey) : std::nullopt;
    QString newIcon;
    if (icon == kSecondIcon)
        newIcon = kFirstIcon;
    else if (icon == kFirstIcon)
        newIcon = kSecondIcon;
    else
        return report("Not supported with this version of Frestle.");
    info->set(kIconKey, platform::PlistValue::fromString(newIcon));

    const platform::PlistWriteResult data = platform::writePropertyList(*info, read.format);
    if (!data || data.bytes.isEmpty())
        return report("Could not create plist data.");
    if (!platform::replaceBundleInfoFile(bundlePath, data.bytes))
        return report("Could not write plist.");

    if (const int status = touch(bundlePath); status != 0)
        return failures.fail(QStringLiteral("touch result: %1.").arg(status));
    if (!reveal || !reveal(bundlePath))
        report("Could not reveal in Finder.");
}

} // namespace manager
