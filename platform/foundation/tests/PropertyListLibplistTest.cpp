// Cross-checks our codec against Debian's libplist (a test-only dependency)
// over a generated table of well-formed documents: what libplist writes we
// read to the same values, and what we write libplist reads to the same
// values, in XML and in binary.
//
// libplist 2.2 has a few habits the generator steers around, none of them
// ours to copy: it writes -0.0 as "0.0" in XML, keeps dates as whole
// seconds plus microseconds, reads the XML form of a UID (a dictionary
// with the one key CF$UID) back as a dictionary, and takes no UID wider
// than 32 bits (neither does the Mac; our model keeps 64).

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace platform;

namespace {

// --- a generator of well-formed documents

class Generator {
public:
    // The engine is drawn from directly, without the library's distributions. A fixed seed
    // therefore gives the same documents on each run, and a failure can be repeated.
    explicit Generator(unsigned seed) : m_random(seed) {}

    PlistRef document()
    {
        // Refilled for each document: at most 60 items below the root, however the containers are
        // nested.
        m_budget = 60;
        return m_random() % 4 == 0 ? scalar() : container(0);
    }

private:
    // Gives 0 to n - 1. n has to be positive, since it is used as a divisor.
    int pick(int n) { return int(m_random() % unsigned(n)); }

    QString text()
    {
        // Chosen for trouble: characters that XML has to escape, text of two, three and four UTF-8
        // bytes, whitespace, and the key name that XML uses for a UID. There is no NUL or lone
        // surrogate, which the writer refuses.
        static const QString pieces[] = {
            QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("0"), QStringLiteral(" "),
            QStringLiteral("&"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""),
            QStringLiteral("'"), QStringLiteral("\u00e9"), QStringLiteral("\u4e2d"), QStringLiteral("\U0001F600"),
            QStringLiteral("CF$UID"), QStringLiteral("key"), QStringLiteral("."), QStringLiteral("\t"),
        };
        QString out;
        // Counts pieces, not characters. One text in four may reach 39 pieces, the rest stay below
        // 8, and empty texts occur in both groups.
        const int length = pick(4) == 0 ? pick(40) : pick(8);
        for (int i = 0; i < length; ++i)
            out += pieces[pick(int(std::size(pieces)))];
        return out;
    }

    PlistRef scalar()
    {
        // Seven numbered cases and the default for 7, all equally likely. Integers have two of
        // them, one for the edges and the full range, one for unsigned and small values.
        switch (pick(8)) {
        case 0:
            return PlistValue::fromString(text());
        case 1: {
            static const qint64 edges[] = {0, 1, -1, 255, 256, 65535, 65536, -65536, 4294967295LL, 4294967296LL,
                                           std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
            if (pick(2))
                return PlistValue::fromInteger(edges[pick(int(std::size(edges)))]);
            // Shifting by 0 to 63 bits spreads the values over all magnitudes, where plain random
            // numbers would nearly all need 8 bytes. The sign stays, so the largest shift gives 0
            // or -1.
            return PlistValue::fromInteger(qint64(m_random()) >> pick(64));
        }
        case 2: {
            // 2^63 plus at most 2^63 - 1: above the signed range in every case, and never past the
            // 64-bit maximum.
            if (pick(4) == 0)
                return PlistValue::fromUnsigned(9223372036854775808ull + (m_random() >> 1));
            return PlistValue::fromInteger(pick(1000) - 500);
        }
        case 3: {
            static const double edges[] = {0.0, 1.0, -1.5, 0.1, 1e300, -1e-300, 5e-324, 123456.789,
                                           std::numeric_limits<double>::max()};
            if (pick(2))
                return PlistValue::fromReal(edges[pick(int(std::size(edges)))]);
            // A whole number from -50000 to 49999 scaled by a power of two, from 2^-40 to 2^39, so
            // the double is exact. Zero comes out of the subtraction as +0.0, which keeps negative
            // zero out of the documents.
            return PlistValue::fromReal(std::ldexp(double(m_random() % 100000) - 50000, pick(80) - 40));
        }
        case 4:
            return PlistValue::fromBool(pick(2));
        case 5:
            // Whole seconds within a billion either side of the start of 2001. This fits the
            // 32-bit seconds that toLibplist passes on and leaves no fraction to be lost in XML.
            return PlistValue::fromDate(PlistDate{double(qint64(m_random() % 2000000000ull) - 1000000000)});
        case 6: {
            // The buffer starts with undefined contents, so the loop below has to fill every byte.
            // Length 0 is possible and wanted.
            QByteArray data(pick(3) == 0 ? pick(200) : pick(10), Qt::Uninitialized);
            for (char &c : data)
                c = char(m_random());
            return PlistValue::fromData(data);
        }
        // The shift applies only to the second choice: 32 to 63 bits are dropped from a 64-bit
        // number, so at most 32 remain. The first choice gives small values on both sides of the
        // one-byte limit.
        default:
            // 32 bits at most: libplist 2.2 (and the Mac) take no wider UID.
            return PlistValue::fromUid(pick(2) ? quint64(pick(300)) : quint64(m_random()) >> (32 + pick(32)));
        }
    }

    PlistRef container(int depth)
    {
        const bool isArray = pick(2);
        const int count = pick(6);
        if (isArray) {
            auto array = PlistArray::create();
            // The count is tested first, so budget is spent only when an item is due. It is shared
            // with the nested calls: once it runs out, all containers still open stop growing.
            for (int i = 0; i < count && m_budget-- > 0; ++i)
                array->append(child(depth));
            return array;
        }
        auto dictionary = PlistDictionary::create();
        for (int i = 0; i < count && m_budget-- > 0; ++i) {
            // Random texts repeat, and setting a key twice would not add a second entry. Each
            // added plus sign makes the key longer, so the loop ends at an unused one.
            QString key = text();
            while (dictionary->contains(key))
                key += u'+';
            dictionary->set(key, child(depth));
        }
        return dictionary;
    }

    // Containers are made at depths 0 to 5, so nesting stops at six levels. Below that limit one
    // child in three is a container.
    PlistRef child(int depth) { return depth < 5 && pick(3) == 0 ? container(depth + 1) : scalar(); }

    std::mt19937_64 m_random;
    // Items the current document may still add. document() sets it, container() counts it down.
    int m_budget = 0;
};

// --- our values into libplist trees, and the comparison of the two

struct PlistFree {
    // Frees a node with everything below it, so only a root may be held this way. unique_ptr does
    // not call it for null, which lets the tests wrap a parse result before checking it.
    void operator()(void *node) const { plist_free(node); }
};
using LibplistTree = std::unique_ptr<void, PlistFree>;

// Returns a new tree that the caller has to free. Nested nodes are handed over to their parent as
// they are added, so they must not be freed on their own.
plist_t toLibplist(const PlistValue &value)
{
    switch (value.type()) {
    case PlistValue::Type::String:
        // libplist takes a C string and would stop at a NUL, one more reason why the generator
        // makes none.
        return plist_new_string(value.asString()->toUtf8().constData());
    case PlistValue::Type::Integer:
        if (value.isUnsignedInteger()) {
            // plist_new_uint cannot mark a value above INT64_MAX as unsigned;
            // libplist's own XML reader can.
            const QByteArray xml = "<plist><integer>" + QByteArray::number(*value.asUnsigned()) + "</integer></plist>";
            plist_t node = nullptr;
            plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
            return node;
        }
        // Negative numbers pass as their two's complement bits: -1 goes in as
        // 18446744073709551615. As the value is not marked unsigned, libplist still treats it as
        // -1.
        return plist_new_uint(quint64(*value.asInteger()));
    case PlistValue::Type::Real:
        return plist_new_real(*value.asReal());
    case PlistValue::Type::Boolean:
        return plist_new_bool(*value.asBool());
    case PlistValue::Type::Date:
        // The cast drops any fraction, which is harmless only because the generator makes whole
        // seconds in 32-bit range.
        return plist_new_date(int32_t(value.asDate()->secondsSince2001), 0);
    case PlistValue::Type::Data:
        return plist_new_data(value.asData()->constData(), quint64(value.asData()->size()));
    case PlistValue::Type::Uid:
        return plist_new_uid(*value.asUid());
    case PlistValue::Type::Array: {
        plist_t array = plist_new_array();
        for (const auto &item : value.asArray()->items())
            plist_array_append_item(array, toLibplist(*item));
        return array;
    }
    case PlistValue::Type::Dictionary: {
        plist_t dictionary = plist_new_dict();
        for (const auto &[key, item] : value.asDictionary()->entries())
            plist_dict_set_item(dictionary, key.toUtf8().constData(), toLibplist(*item));
        return dictionary;
    }
    }
    return nullptr;
}

// Empty when the libplist node holds the same value, else where they differ.
std::string difference(plist_t node, const PlistValue &value, bool viaXml, const std::string &path = "/")
{
    // Puts the place in front of the reason. The path grows by a key or an index at each level, so
    // item 0 of the list under key a reports as "/a/0/: not a string".
    auto differ = [&](const std::string &what) { return path + ": " + what; };
    const plist_type type = plist_get_node_type(node);
    switch (value.type()) {
    case PlistValue::Type::String: {
        if (type != PLIST_STRING)
            return differ("not a string");
        // libplist hands out an allocated copy, which is released below once the text needed for
        // the message has been taken from it.
        char *text = nullptr;
        plist_get_string_val(node, &text);
        const bool same = QString::fromUtf8(text) == *value.asString();
        // A std::string cannot be built from a null pointer, hence the fallback.
        const std::string theirs = text ? text : "";
        free(text);
        return same ? std::string() : differ("string \"" + theirs + "\" vs \"" + value.asString()->toStdString() + "\"");
    }
    case PlistValue::Type::Integer: {
        if (type != PLIST_UINT)
            return differ("not an integer");
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // Both sides are compared as raw 64 bits, so -1 and 2^64 - 1 look alike here.
        // UnsignedIntegersKeepTheirSignAcross tells those two apart.
        const quint64 ours = value.isUnsignedInteger() ? *value.asUnsigned() : quint64(*value.asInteger());
        return bits == ours ? std::string() : differ("integer " + std::to_string(bits) + " vs " + std::to_string(ours));
    }
    case PlistValue::Type::Real: {
        if (type != PLIST_REAL)
            return differ("not a real");
        double real = 0;
        plist_get_real_val(node, &real);
        const double ours = *value.asReal();
        // Compares bits rather than values: 0.0 and -0.0 count as different, and a decimal in XML
        // has to lead back to exactly the same double.
        return std::memcmp(&real, &ours, 8) == 0 ? std::string()
                                                 : differ("real " + std::to_string(real) + " vs " + std::to_string(ours));
    }
    case PlistValue::Type::Boolean: {
        if (type != PLIST_BOOLEAN)
            return differ("not a boolean");
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return bool(flag) == *value.asBool() ? std::string() : differ("boolean");
    }
    case PlistValue::Type::Date: {
        if (type != PLIST_DATE)
            return differ("not a date");
        int32_t seconds = 0, micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        return double(seconds) + micro / 1e6 == value.asDate()->secondsSince2001
            ? std::string()
            : differ("date " + std::to_string(seconds) + " vs " + std::to_string(value.asDate()->secondsSince2001));
    }
    case PlistValue::Type::Data: {
        if (type != PLIST_DATA)
            return differ("not data");
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Copies the bytes, so the buffer can be freed before the result is used.
        const bool same = QByteArray(bytes, qsizetype(length)) == *value.asData();
        free(bytes);
        return same ? std::string() : differ("data");
    }
    case PlistValue::Type::Uid: {
        // The dictionary form counts as a UID only after a trip through XML. In binary the type is
        // explicit, so a dictionary there is a real difference. The node fetched from the
        // dictionary still belongs to it and is not freed.
        uint64_t uid = 0;
        if (type == PLIST_UID) {
            plist_get_uid_val(node, &uid);
        } else if (viaXml && type == PLIST_DICT && plist_dict_get_size(node) == 1
                   && plist_dict_get_item(node, "CF$UID")) {
            plist_get_uint_val(plist_dict_get_item(node, "CF$UID"), &uid);
        } else {
            return differ("not a UID");
        }
        return uid == *value.asUid() ? std::string() : differ("UID");
    }
    case PlistValue::Type::Array: {
        const auto array = value.asArray();
        // The sizes are compared first, so each index in the loop exists on both sides.
        if (type != PLIST_ARRAY || plist_array_get_size(node) != uint32_t(array->count()))
            return differ("not an array of the same size");
        for (qsizetype i = 0; i < array->count(); ++i) {
            std::string inner = difference(plist_array_get_item(node, uint32_t(i)), *array->at(i), viaXml,
                                           path + std::to_string(i) + "/");
            if (!inner.empty())
                return inner;
        }
        return {};
    }
    case PlistValue::Type::Dictionary: {
        const auto dictionary = value.asDictionary();
        if (type != PLIST_DICT || plist_dict_get_size(node) != uint32_t(dictionary->count()))
            return differ("not a dictionary of the same size");
        // In order, as libplist keeps it.
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // Differences leave the loop by break instead of returning, so that the iterator is freed
        // on every path.
        std::string result;
        for (const auto &[key, item] : dictionary->entries()) {
            // The key is an allocated copy and is freed in each round; the item stays the
            // dictionary's own and must not be.
            char *theirKey = nullptr;
            plist_t theirItem = nullptr;
            plist_dict_next_item(node, iter, &theirKey, &theirItem);
            const bool sameKey = theirKey && QString::fromUtf8(theirKey) == key;
            free(theirKey);
            if (!sameKey) {
                result = differ("keys differ or are out of order at \"" + key.toStdString() + "\"");
                break;
            }
            result = difference(theirItem, *item, viaXml, path + key.toStdString() + "/");
            if (!result.empty())
                break;
        }
        free(iter);
        return result;
    }
    }
    return differ("unknown type");
}

// Used in failure messages only. When the value cannot be written as XML, the reason takes its
// place.
std::string describe(const PlistValue &value)
{
    const PlistWriteResult xml = writePropertyList(value, PlistFormat::Xml);
    std::string out = xml ? xml.bytes.toStdString() : xml.error.toStdString();
    return out;
}

// Applies to each of the two generator tests, and every document is tried in both formats: 800
// comparisons per test.
constexpr int kDocuments = 400;

TEST(PropertyListLibplist, TheyReadWhatWeWrite)
{
    // The two generator tests use different seeds and so see different documents. The document
    // number in a message leads back to the same value while seed and generator stay unchanged.
    Generator generator(20240601);
    for (int n = 0; n < kDocuments; ++n) {
        const PlistRef value = generator.document();
        for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            const PlistWriteResult written = writePropertyList(*value, format);
            ASSERT_TRUE(written) << written.error.toStdString();
            plist_t node = nullptr;
            if (format == PlistFormat::Xml)
                plist_from_xml(written.bytes.constData(), uint32_t(written.bytes.size()), &node);
            else
                plist_from_bin(written.bytes.constData(), uint32_t(written.bytes.size()), &node);
            // Wrapped before the checks, because a failing ASSERT returns from the test at once
            // and the tree would otherwise leak.
            LibplistTree tree(node);
            ASSERT_TRUE(node) << "document " << n << " in " << (format == PlistFormat::Xml ? "XML" : "binary") << "\n"
                              << written.bytes.toHex().toStdString() << "\n" << describe(*value);
            // The format is passed on since only an XML trip may turn a UID into a dictionary.
            const std::string differs = difference(node, *value, format == PlistFormat::Xml);
            ASSERT_EQ(differs, "") << "document " << n << " in " << (format == PlistFormat::Xml ? "XML" : "binary")
                                   << "\n" << describe(*value);
        }
    }
}

TEST(PropertyListLibplist, WeReadWhatTheyWrite)
{
    Generator generator(19840124);
    for (int n = 0; n < kDocuments; ++n) {
        const PlistRef value = generator.document();
        // One tree serves both formats, so a difference between them comes from writing or
        // reading, not from building the tree.
        LibplistTree tree(toLibplist(*value));
        for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            char *bytes = nullptr;
            uint32_t length = 0;
            if (format == PlistFormat::Xml)
                plist_to_xml(tree.get(), &bytes, &length);
            else
                plist_to_bin(tree.get(), &bytes, &length);
            // A deep copy, needed because the next line releases libplist's buffer with the
            // function that belongs to its writer.
            const QByteArray written(bytes, qsizetype(length));
            format == PlistFormat::Xml ? plist_to_xml_free(bytes) : plist_to_bin_free(bytes);
            const PlistReadResult read = readPropertyList(written);
            ASSERT_TRUE(read) << "document " << n << ": " << read.error.toStdString() << "\n" << written.toStdString();
            // The reader is not told the format, so this also checks that it recognises libplist's
            // output by itself.
            EXPECT_EQ(read.format, format);
            ASSERT_TRUE(*read.value == *value) << "document " << n << " in "
                                               << (format == PlistFormat::Xml ? "XML" : "binary") << "\nlibplist wrote:\n"
                                               << (format == PlistFormat::Xml ? written.toStdString() : written.toHex().toStdString())
                                               << "\nexpected:\n" << describe(*value) << "\nread:\n" << describe(*read.value);
        }
    }
}

// The largest unsigned value and -1 have the same 64 bits, so only the unsigned mark separates
// them. Each is taken through our writer, libplist's reader, libplist's binary writer and our
// reader.
TEST(PropertyListLibplist, UnsignedIntegersKeepTheirSignAcross)
{
    const PlistRef huge = PlistValue::fromUnsigned(std::numeric_limits<quint64>::max());
    const PlistRef minusOne = PlistValue::fromInteger(-1);
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        for (const PlistRef &value : {huge, minusOne}) {
            const QByteArray ours = writePropertyList(*value, format).bytes;
            plist_t node = nullptr;
            if (format == PlistFormat::Xml)
                plist_from_xml(ours.constData(), uint32_t(ours.size()), &node);
            else
                plist_from_bin(ours.constData(), uint32_t(ours.size()), &node);
            LibplistTree tree(node);
            ASSERT_TRUE(node);
            // libplist's XML shows which it understood.
            char *xml = nullptr;
            uint32_t length = 0;
            plist_to_xml(node, &xml, &length);
            const QByteArray theirs(xml, qsizetype(length));
            plist_to_xml_free(xml);
            // Compares pointers, not values: the loop's copies still point to the same object as
            // huge, which tells the two rounds apart.
            EXPECT_TRUE(theirs.contains(value == huge ? "<integer>18446744073709551615</integer>" : "<integer>-1</integer>"))
                << theirs.toStdString();
            // And back through libplist's binary form to us.
            char *bin = nullptr;
            // Overwrites length, which is possible because the XML has already been copied with
            // its own size.
            plist_to_bin(node, &bin, &length);
            const QByteArray theirBinary(bin, qsizetype(length));
            plist_to_bin_free(bin);
            const PlistReadResult read = readPropertyList(theirBinary);
            ASSERT_TRUE(read) << read.error.toStdString();
            EXPECT_TRUE(*read.value == *value);
        }
    }
}

} // namespace
