#include "platform/applescript/TextSearch.h"

#include <QRandomGenerator>

namespace platform::applescript {

namespace {

char16_t foldedUnit(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::highSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[at + 1].unicode())));
    if (QChar::isLowSurrogate(unit) && at > 0 && text[at - 1].isHighSurrogate())
        return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(text[at - 1].unicode(), unit)));
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

// Arithmetic modulo the prime 2^61 - 1.
constexpr quint64 kModulus = (quint64(1) << 61) - 1;

quint64 multiplied(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const quint64 folded = quint64(product & kModulus) + quint64(product >> 61);
    return folded >= kModulus ? folded - kModulus : folded;
}

quint64 added(quint64 a, quint64 b)
{
    const quint64 sum = a + b;
    return sum >= kModulus ? sum - kModulus : sum;
}

// A base drawn once per process: without it, texts could be made whose
// every place hashes alike, and each would be compared in full.
quint64 hashBase()
{
    static const quint64 base = (1u << 16) + QRandomGenerator::system()->bounded(kModulus - (1u << 17));
    return base;
}

bool matchesAt(QStringView text, qsizetype at, QStringView part)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (foldedUnit(text, at + i) != foldedUnit(part, i))
            return false;
    }
    return true;
}

} // namespace

bool containsWithoutCase(QStringView text, QStringView part)
{
    // A rolling hash of the folded units (Rabin and Karp): each place costs
    // one step, and a place is compared in full only when its hash is the
    // part's, which by chance happens about once in 2^61.
    const qsizetype length = part.size();
    if (length == 0)
        return true;
    if (length > text.size())
        return false;
    const quint64 base = hashBase();
    quint64 wanted = 0;
    quint64 window = 0;
    quint64 highest = 1; // base^(length - 1)
    for (qsizetype i = 0; i < length; ++i) {
        wanted = added(multiplied(wanted, base), foldedUnit(part, i));
        window = added(multiplied(window, base), foldedUnit(text, i));
        if (i > 0)
            highest = multiplied(highest, base);
    }
    for (qsizetype at = 0;; ++at) {
        if (window == wanted && matchesAt(text, at, part))
            return true;
        if (at + length == text.size())
            return false;
        const quint64 leaving = multiplied(foldedUnit(text, at), highest);
        window = added(multiplied(added(window, kModulus - leaving), base), foldedUnit(text, at + length));
    }
}

} // namespace platform::applescript
