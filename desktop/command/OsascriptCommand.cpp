/*
 * Runs an AppleScript given as -e lines, a file or standard input, and prints its result. The
 * whole source is gathered into one string first, then compiled, then executed, and each stage
 * returns at its first failure. Compiling is a step of its own because only its errors carry a
 * place in the source, which lineAndColumn turns into a line and column for the message.
 */
#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "platform/applescript/NSAppleScript.h"
#include "platform/applescript/ScriptLexer.h"
#include "platform/applescript/ScriptValue.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace desktop {

namespace {

// A script file may be at most this large: the engine takes no longer
// source, and every character takes at most four bytes of UTF-8.
constexpr qint64 kMaxScriptFileSize = platform::applescript::kMaxSourceLength * 4;

// Reports its own failures, so the caller only returns kFailed. An empty script is an empty
// string, not nullopt.
std::optional<QString> readScript(const CommandLine &command, const QString &name)
{
    QFile file;
    const bool standardInput = name == QLatin1String("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        command.failed(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
        return std::nullopt;
    }
    // Asking for one byte more than the limit shows that a script is too large without reading the
    // rest of it.
    const QByteArray bytes = file.read(kMaxScriptFileSize + 1);
    if (bytes.size() > kMaxScriptFileSize) {
        command.failed(QStringLiteral("%1 is too large for a script").arg(standardInput ? QStringLiteral("the standard input") : name));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        command.failed(QStringLiteral("%1 is not UTF-8 text").arg(standardInput ? QStringLiteral("the standard input") : name));
        return std::nullopt;
    }
    return text;
}

// Line and column, from 1, of a place in the source: a line ends at "\n",
// "\r\n" or "\r", and a character beyond the 16-bit range is one column.
std::pair<int, int> lineAndColumn(const QString &source, qsizetype location)
{
    int line = 1;
    int column = 1;
    // A place past the end counts as the end, so the loop stays inside the source.
    const qsizetype end = std::min(location, source.size());
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = source[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= source.size() || source[i + 1] != u'\n'))) {
            ++line;
            column = 1;
        } else if (c != u'\r' && !c.isLowSurrogate()) {
            // Of a surrogate pair only the first half counts.
            ++column;
        }
    }
    return {line, column};
}

} // namespace

int osascriptCommand(const QStringList &arguments)
{
    CommandLine command(QStringLiteral("osascript"), QStringLiteral("[-e LINE]... [FILE]"),
                        QStringLiteral("Runs an AppleScript on the desktop and prints its result. The script is the\n"
                                       "-e lines in order, or the text of FILE (UTF-8), or the standard input when\n"
                                       "neither is given or FILE is '-'. Commands inside 'tell application \"NAME\"'\n"
                                       "go to that application of the desktop, launched when it does not run.\n"
                                       "An error is printed as 'NUMBER: message' on standard error, with status 1;\n"
                                       "one that keeps the script from compiling names its place first, as\n"
                                       "'FILE:LINE:COLUMN: ' (-e for the -e lines, - for the standard input)."));
    command.addOption({{QStringLiteral("e")}, QStringLiteral("A line of the script; give it again for more lines."),
                                QStringLiteral("LINE")});
    command.addArgument(QStringLiteral("FILE"), QStringLiteral("A file holding the script."));
    if (const std::optional<int> status = command.parse(arguments, 0, 1))
        return *status;
    const QStringList lines = command.parser().values(QStringLiteral("e"));
    const QStringList files = command.positional();
    if (!lines.isEmpty() && !files.isEmpty())
        return command.misused(QStringLiteral("give the script either as -e lines or as a file, not both"));
    if (!insideDesktop(command))
        return kFailed;

    QString source;
    // One name serves twice: readScript takes "-" as standard input, and compile errors begin with
    // it.
    const QString origin = lines.isEmpty() ? files.value(0, QStringLiteral("-")) : QStringLiteral("-e");
    if (!lines.isEmpty()) {
        source = lines.join(u'\n');
    } else {
        const std::optional<QString> text = readScript(command, origin);
        if (!text)
            return kFailed;
        source = *text;
    }

    const NSAppleScriptPtr script = NSAppleScript::initWithSource(source);
    QVariantMap error;
    if (!script->compileAndReturnError(&error)) {
        const auto [line, column] = lineAndColumn(source, error.value(NSAppleScriptErrorRange).value<NSRange>().location);
        std::fprintf(stderr, "%s:%d:%d: %d: %s\n", qUtf8Printable(origin), line, column,
                     error.value(NSAppleScriptErrorNumber).toInt(),
                     qUtf8Printable(error.value(NSAppleScriptErrorMessage).toString()));
        return kFailed;
    }
    const NSAppleEventDescriptorPtr result = script->executeAndReturnError(&error);
    if (!result) {
        std::fprintf(stderr, "%d: %s\n", error.value(NSAppleScriptErrorNumber).toInt(),
                     qUtf8Printable(error.value(NSAppleScriptErrorMessage).toString()));
        return kFailed;
    }
    const platform::applescript::Value value = platform::applescript::valueOf(result->aeDesc());
    // A script without a result prints nothing, not even an empty line, and still succeeds.
    if (value.kind != platform::applescript::Value::Kind::Nothing) {
        const QByteArray text = platform::applescript::displayText(value).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
    }
    return kSucceeded;
}

} // namespace desktop
