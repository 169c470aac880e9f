#pragma once
// Internal to the property-list codec: the four format functions behind
// PropertyList.h, the builder that fills immutable containers, and the
// scalar conversions both formats share. Not for callers.

#include "platform/foundation/PropertyList.h"

#include <QStringView>

#include <optional>

namespace platform {

// Fills containers while reading, whatever their mutability.
struct PlistBuilder {
    template<typename T>
    static PlistRef makeScalar(PlistValue::Type type, T value)
    {
        auto object = std::make_shared<PlistValue>(PlistValue::Key{}, type);
        object->m_scalar = std::move(value);
        return object;
    }
    static PlistRef makeInteger(quint64 bits, bool isUnsigned)
    {
        return makeScalar(PlistValue::Type::Integer, PlistValue::Integer{bits, isUnsigned});
    }
    static void append(PlistArray &array, PlistRef value) { array.m_items.push_back(std::move(value)); }
    // Moves a container's children out into the list (for releasing
    // without recursion).
    static void releaseChildren(PlistValue &container, std::vector<PlistRef> &into);
    // Replaces the last item (the last entry's value) of a container.
    static void replaceLast(PlistValue &container, PlistRef value)
    {
        if (container.type() == PlistValue::Type::Array)
            static_cast<PlistArray &>(container).m_items.back() = std::move(value);
        else
            static_cast<PlistDictionary &>(container).m_entries.back().second = std::move(value);
    }
    // False when the key is already there (a duplicate key is an error).
    static bool insert(PlistDictionary &dictionary, const QString &key, PlistRef value);
    // A new object with the same scalar value (shares Qt's implicit data).
    static PlistRef cloneScalar(const PlistValue &scalar);
    static const PlistValue::Integer &integer(const PlistValue &value) { return std::get<PlistValue::Integer>(value.m_scalar); }
    static double realBits(const PlistValue &value) { return std::get<double>(value.m_scalar); }
};

namespace plistcodec {

PlistReadResult readXml(const QByteArray &bytes, const PlistReadOptions &options);
PlistReadResult readBinary(const QByteArray &bytes, const PlistReadOptions &options);
PlistWriteResult writeXml(const PlistValue &value, const PlistLimits &limits);
PlistWriteResult writeBinary(const PlistValue &value, const PlistLimits &limits);

// Checks what both writers need before writing: no cycle, depth and
// expanded object count within the limits, every string writable. Empty
// when all is well, else the reason.
QString checkWritable(const PlistValue &value, const PlistLimits &limits);

// Empty when the text may be a property-list string, else the reason (a NUL
// or a lone surrogate).
QString textProblem(QStringView text);

// Empty when the bytes are strict UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), else the reason with the byte offset.
QString utf8Problem(const QByteArray &bytes);

// The XML forms. Each gives nullopt (or a null ref) on anything but the
// exact form; surrounding XML white space is allowed.
PlistRef parseInteger(QStringView text, QString *error);
std::optional<double> parseReal(QStringView text);
std::optional<double> parseIsoDate(QStringView text); // seconds since 2001
std::optional<QString> formatIsoDate(double secondsSince2001); // nullopt when not representable
std::optional<QByteArray> decodeBase64(QStringView text);
QString formatReal(double value);

} // namespace plistcodec
} // namespace platform
