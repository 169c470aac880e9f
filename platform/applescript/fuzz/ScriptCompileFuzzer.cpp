// libFuzzer target for the script compiler: any bytes, read as UTF-8 source,
// must compile or fail with a message, a syntax error's number and a range
// inside the source, the same way every time, without exhausting the stack
// however deep the nesting. The same bytes, read as a POSIX path, must come
// back unchanged from the HFS text form.
//
// Run by hand (see docs/architecture.md), in a copy of the seeds:
//   build-fuzz/fuzz/script_compile_fuzzer -max_len=100000 -max_total_time=300 build-fuzz/script-corpus
// The tests run these same checks over the seeds and fuzz/regressions.

#include "platform/applescript/HFSPaths.h"
#include "platform/applescript/ScriptParser.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace platform::applescript;

namespace {

[[noreturn]] void failed(const char *what, const QString &detail)
{
    std::fprintf(stderr, "script_compile_fuzzer: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

void checkCompile(const QString &source)
{
    ScriptError first;
    const std::optional<CompiledScript> compiled = compileScript(source, &first);
    ScriptError second;
    const std::optional<CompiledScript> again = compileScript(source, &second);
    if (compiled.has_value() != again.has_value())
        failed("compile", QStringLiteral("two compiles of one source disagree"));
    if (compiled)
        return;
    if (first.brief.isEmpty())
        failed("compile", QStringLiteral("an error without a message"));
    if (first.number != errOSASyntaxError && first.number != -2752)
        failed("compile", QStringLiteral("a compile error numbered %1").arg(first.number));
    if (first.range.location < 0 || first.range.length < 0 || first.range.location + first.range.length > source.size())
        failed("compile", QStringLiteral("a range outside the source: %1+%2 of %3")
                              .arg(first.range.location).arg(first.range.length).arg(source.size()));
    if (first.brief != second.brief || !(first.range == second.range))
        failed("compile", QStringLiteral("two compiles of one source fail differently"));
}

void checkPath(const QString &text)
{
    // The components a POSIX path can have: no NUL, no empty ones.
    QStringList components = QString(text).remove(QChar(u'\0')).split(u'/', Qt::SkipEmptyParts);
    const QString path = u'/' + components.join(u'/');
    for (const bool folder : {false, true}) {
        const QString hfs = platform::hfsPathOfPosixPath(path, folder);
        const QString back = platform::posixPathOfHFSPath(hfs);
        const QString expected = folder && !components.isEmpty() ? path + u'/' : path;
        if (back != expected)
            failed("path", QStringLiteral("%1 came back as %2").arg(expected, back));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkCompile(text);
    checkPath(text);
    return 0;
}
