/*
 * Turns raw values into short readable texts and takes URLs apart for callers and for the system
 * log. Two paths lead through a URL: single components are cut out of its bytes by ranges, while
 * the full listing mostly asks QUrl for the decoded parts. Whatever may contain the password is
 * logged from a masked copy, made as bytes for the ranges and as a QUrl for the whole text. Lines
 * for the log pass through one helper that reduces each to a single line.
 */
#include "helpers/TNUtils/Formatting.h"

#include "platform/foundation/LogLineText.h"
#include "platform/foundation/ObjectFormatting.h"
#include "platform/foundation/SystemLog.h"

#include <QLocale>
#include <QStringDecoder>

#include <array>

namespace TNUtils {

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file. The text is plain ASCII, so it goes unchanged into byte arrays and
// into QUrl.
const QString kPasswordMask = QStringLiteral("********");

namespace {

// Indexed by component number minus one, so the order must follow the CFURLComponentType values.
const std::array<QString, 12> kComponentLabels = {
    QStringLiteral("Scheme"), QStringLiteral("NetLocation"), QStringLiteral("Path"),
    QStringLiteral("ResourceSpecifier"), QStringLiteral("User"), QStringLiteral("Password"),
    QStringLiteral("UserInfo"), QStringLiteral("Host"), QStringLiteral("Port"),
    QStringLiteral("ParameterString"), QStringLiteral("Query"), QStringLiteral("Fragment"),
};

// Callers check this before they use the number as an index or ask for a range.
bool isComponent(CFURLComponentType component)
{
    return component >= kCFURLComponentScheme && component <= kCFURLComponentFragment;
}

// Gives nullopt instead of text with replacement characters when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, when its result becomes a QString. The declared type must stay
    // QString, or hasError() would be asked before any byte was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> textOfRange(const QByteArray &bytes, CFRange range)
{
    // The check must come before the cut: sliced() requires a position and length that lie within
    // the bytes.
    if (range.location == kCFNotFound)
        return std::nullopt;
    return decodeUtf8(QByteArrayView(bytes).sliced(range.location, range.length));
}

// The URL's bytes with the password's bytes replaced by the mask; the
// separators stay, so every component lies where it did, the password aside.
QByteArray maskedBytes(const QByteArray &bytes)
{
    const CFRange password = platform::byteRangeForComponent(bytes, kCFURLComponentPassword, nullptr);
    if (password.location == kCFNotFound || password.length == 0)
        return bytes;
    QByteArray masked = bytes;
    masked.replace(password.location, password.length, kPasswordMask.toLatin1());
    return masked;
}

QUrl maskedUrl(const QUrl &url)
{
    // Without this test, setPassword() would put a password into the text of a URL that has none.
    if (url.password().isNull())
        return url;
    QUrl masked = url;
    masked.setPassword(kPasswordMask);
    return masked;
}

void logLine(const QString &line)
{
    NSLogLine(platform::singleLineText(line));
}

// An invalid QVariant stands for nil. A null string means the part is absent, while an empty one,
// such as the query of a URL ending in "?", stays an empty text.
QVariant orNil(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// For the scheme and host, where an empty text also means that the part is absent.
QVariant orNilWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

QString tnFormattedStringWithSize(quint64 size)
{
    // Scaling by a power of two changes just the exponent of a double, so the comparisons with 1.0
    // below are exact at the unit limits. The largest unit is tried first: 1572864 bytes are 1.5
    // megabytes and give "1.5 MB", while 1048576 bytes are exactly 1.0 and fall through to "1024
    // KB".
    const double bytes = double(size);
    const double kilobytes = bytes * (1.0 / 1024);
    const double megabytes = kilobytes * (1.0 / 1024);
    const double gigabytes = megabytes * (1.0 / 1024);
    const double terabytes = gigabytes * (1.0 / 1024);
    // One decimal, the user's decimal separator, no grouping ("1024.0 MB").
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (terabytes > 1.0)
        return locale.toString(terabytes, 'f', 1) + QStringLiteral(" TB");
    if (gigabytes > 1.0)
        return locale.toString(gigabytes, 'f', 1) + QStringLiteral(" GB");
    if (megabytes > 1.0)
        return locale.toString(megabytes, 'f', 1) + QStringLiteral(" MB");
    // The cast cuts the fraction off, so 1536 bytes give "1 KB".
    if (kilobytes > 1.0)
        return QString::number(qint64(kilobytes)) + QStringLiteral(" KB");
    return QString::number(size) + QStringLiteral(" Bytes");
}

std::optional<QString> tnDescriptionOfSystemErrorCode(qint32 error)
{
    if (error == 0)
        return std::nullopt;
    // For example, -43 has the bits FFFFFFD5 and gives "FFFFFFD5(sys=0000003F sub=00000FFF
    // code=00003FD5=16341)".
    const quint32 bits = quint32(error);
    const quint32 system = (bits >> 26) & 0x3F;
    const quint32 subsystem = (bits >> 14) & 0xFFF;
    const quint32 code = bits & 0x3FFF;
    return QString::asprintf("%08X(sys=%08X sub=%08X code=%08X=%d)", bits, system, subsystem, code, int(code));
}

std::optional<QString> tnComponent(const QUrl &url, CFURLComponentType component)
{
    if (!isComponent(component))
        return std::nullopt;
    const QByteArray bytes = CFURLGetBytes(url);
    return textOfRange(bytes, platform::byteRangeForComponent(bytes, component, nullptr));
}

std::optional<QString> tnDisplayComponent(const QUrl &url, CFURLComponentType component)
{
    if (!isComponent(component))
        return std::nullopt;
    const QString &label = kComponentLabels.at(std::size_t(component - 1));
    const QByteArray bytes = CFURLGetBytes(url);
    const CFRange range = platform::byteRangeForComponent(bytes, component, nullptr);
    const std::optional<QString> text = textOfRange(bytes, range);
    // Text that is not UTF-8 is logged as not found too, since textOfRange gives nullopt for it.
    if (!text || text->isEmpty()) {
        logLine(label + QStringLiteral(": Not found"));
        return std::nullopt;
    }
    // What the log shows comes from the masked bytes.
    const QByteArray shown = maskedBytes(bytes);
    // Receives the range with the delimiters around the component, looked up in the masked bytes
    // like the range itself.
    CFRange withSeparators;
    const CFRange shownRange = platform::byteRangeForComponent(shown, component, &withSeparators);
    logLine(platform::stringWithFormat<QString, QString, QString>(
        "%@: \"%@\" including separators: \"%@\"", label, textOfRange(shown, shownRange).value_or(QString()),
        textOfRange(shown, withSeparators).value_or(QString())));
    return text;
}

void tnDisplayComponents(const QUrl &url)
{
    const QUrl masked = maskedUrl(url);
    const QString urlText = masked.toString(QUrl::FullyEncoded);
    const QByteArray shownBytes = maskedBytes(CFURLGetBytes(url));
    // For the parts that QUrl has no accessor for; the text keeps its percent escapes, as it is
    // cut straight from the bytes.
    auto component = [&shownBytes](CFURLComponentType type) {
        const std::optional<QString> text =
            textOfRange(shownBytes, platform::byteRangeForComponent(shownBytes, type, nullptr));
        return text ? QVariant(*text) : QVariant();
    };
    auto line = [](platform::ObjectFormatString<QVariant> format, const QVariant &value) {
        logLine(platform::stringWithFormat<QVariant>(format, value));
    };
    line("Components for url \"%@\":", urlText);
    line("absoluteString: %@", urlText);
    line("relativeString: %@", urlText);
    line("baseURL: %@", QVariant()); // a URL here is always absolute, with no base
    line("absoluteURL: %@", urlText);
    line("scheme: %@", orNilWhenEmpty(url.scheme()));
    line("resourceSpecifier: %@", component(kCFURLComponentResourceSpecifier));
    line("host: %@", orNilWhenEmpty(url.host()));
    // QUrl gives -1 when the URL names no port.
    line("port: %@", url.port() < 0 ? QVariant() : QVariant(url.port()));
    line("user: %@", orNil(url.userName()));
    line("password: %@", url.password().isNull() ? QVariant() : QVariant(kPasswordMask));
    line("path: %@", url.path());
    line("fragment: %@", orNil(url.fragment()));
    line("parameterString: %@", component(kCFURLComponentParameterString));
    line("query: %@", orNil(url.query()));
    line("relativePath: %@", url.path());
    line("isFileURL: %d", url.isLocalFile() ? 1 : 0);
    // Resolves "." and ".." in the path, so "/a/./b/../c" is shown as "/a/c".
    line("standardizedURL: %@", masked.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded));
}

} // namespace TNUtils
