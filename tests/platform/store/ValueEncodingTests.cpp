// The stored form keeps values exactly, and index keys sort exactly like
// Value::compare, which is what lets SQLite answer ranges and orders.

#include "platform/store/StoreError.h"
#include "platform/store/Value.h"
#include "platform/store/internal/DocumentCodec.h"
#include "platform/store/internal/IndexEncoder.h"
#include "platform/store/internal/JsonDocumentCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace quorvel::store;

namespace {

// Comparisons promise only the sign of their result, not its size, so both sides are reduced to
// -1, 0 or 1 before they are matched: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// A QChar holds a single UTF-16 unit, but U+1F600 needs two (D83D DE00), so the string is built
// from the whole code point.
QString withCodePoint(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// Strictly ascending in the store's order; equal-ranking values are in
// `equalPairs` below.
std::vector<Value> ascendingValues()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // As doubles, the largest int64 (2^63 - 1) and 9223372036854775808.0 (2^63) would be the same
    // number. The list holds them as neighbours, so a comparison that converts integers to double
    // fails.
    const int64_t maxInt = std::numeric_limits<int64_t>::max();
    const int64_t minInt = std::numeric_limits<int64_t>::min();
    // The position is the expected rank, so a new value must go exactly where it sorts.
    // 9007199254740993 is 2^53 + 1, which a double rounds to its neighbour 2^53. U+FFFD comes
    // before U+1F600 by code point, while UTF-16 units would put D83D first. Arrays and maps are
    // decided by their first difference and only then by length: {a: 1, b: 0} stays below {a: 2}.
    return {
        Value(),
        Value(false),
        Value(true),
        Value(nan),
        Value(-infinity),
        Value(minInt),
        Value(-9007199254740993LL),
        Value(-9007199254740992.0),
        Value(-1.5),
        Value(-1),
        Value(0),
        Value(1e-300),
        Value(1),
        Value(1.5),
        Value(2),
        Value(9007199254740992.0),
        Value(9007199254740993LL),
        Value(maxInt),
        Value(9223372036854775808.0),
        Value(infinity),
        Value(Timestamp(-5, 999'999'999)),
        Value(Timestamp(0, 0)),
        Value(Timestamp(0, 1)),
        Value(Timestamp(1767603600, 500)),
        Value(""),
        Value(QString(QChar(0))),
        Value(QStringLiteral("a")),
        Value(QStringLiteral("a") + QChar(0)),
        Value(QStringLiteral("ab")),
        Value(QStringLiteral("b")),
        Value(withCodePoint(0xFFFD)),
        Value(withCodePoint(0x1F600)),
        Value(Array{}),
        Value(Array{Value()}),
        Value(Array{1}),
        Value(Array{1, 2}),
        Value(Array{1, Map{}}),
        Value(Array{QStringLiteral("a")}),
        Value(Array{Array{}}),
        Value(Map{}),
        Value(Map{{QString(), 1}}),
        Value(Map{{QStringLiteral("a"), 1}}),
        Value(Map{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 0}}),
        Value(Map{{QStringLiteral("a"), 2}}),
        Value(Map{{QStringLiteral("b"), Value()}}),
    };
}

TEST(ValueOrderTest, ValuesFollowTheCrossTypeOrder)
{
    const auto values = ascendingValues();
    // Only neighbours are compared; the order of values further apart follows if compare is
    // transitive. Writing i + 1 on the left avoids the unsigned wrap of size() - 1 on an empty
    // list.
    for (size_t i = 0; i + 1 < values.size(); ++i)
        EXPECT_LT(Value::compare(values[i], values[i + 1]), 0) << "at " << i;
}

TEST(ValueOrderTest, IndexKeysSortExactlyLikeValues)
{
    const auto values = ascendingValues();
    for (size_t i = 0; i < values.size(); ++i) {
        // Runs over the full grid, so each pair is tried both ways round and each value against
        // itself, where both signs must be 0. The neighbours "a", "a" with a zero character and
        // "ab" catch a key that ends text at the first zero.
        for (size_t j = 0; j < values.size(); ++j) {
            const QByteArray a = IndexEncoder::key(values[i]);
            const QByteArray b = IndexEncoder::key(values[j]);
            EXPECT_EQ(sign(a.compare(b)), sign(Value::compare(values[i], values[j]))) << i << " vs " << j;
        }
    }
}

TEST(ValueOrderTest, NumbersEqualByValueShareTheirKey)
{
    // 2^60 is a power of two and thus exact as a double, so the third pair is equal without any
    // rounding.
    const std::pair<Value, Value> equalPairs[] = {
        {Value(1), Value(1.0)},
        {Value(0), Value(-0.0)},
        {Value(int64_t(1) << 60), Value(double(int64_t(1) << 60))},
    };
    for (const auto &[a, b] : equalPairs) {
        EXPECT_EQ(Value::compare(a, b), 0);
        EXPECT_EQ(IndexEncoder::key(a), IndexEncoder::key(b));
        // Equal in order is weaker than identical: 1 and 1.0 share a key but differ in type. A key
        // alone therefore cannot give back the stored value.
        EXPECT_FALSE(Value::identical(a, b));
    }
}

TEST(ValueOrderTest, TypeBoundsEncloseExactlyTheTypeClass)
{
    // Any number would do in place of 5, as the bounds depend on the type class and not on the
    // value.
    const QByteArray lower = IndexEncoder::typeLowerBound(Value(5));
    const QByteArray upper = IndexEncoder::typeUpperBound(Value(5));
    for (const Value &value : ascendingValues()) {
        const QByteArray key = IndexEncoder::key(value);
        // The range is half open: the lower bound belongs to it, the upper one does not.
        const bool inside = key >= lower && key < upper;
        // NaN is stored as a double but must fall outside the bounds, so a range over numbers does
        // not return it. The infinities must fall inside.
        const bool number = value.isNumber() && !std::isnan(value.toDouble());
        EXPECT_EQ(inside, number) << Value::typeName(value.type()).toStdString();
    }
}

TEST(ValueOrderTest, CutKeysNeverSortAfterTheirValue)
{
    // Long enough that its full key does not fit, so indexKey has to cut it to exactly
    // maximumKeySize.
    const QString longText(400, QLatin1Char('x'));
    const QByteArray cut = IndexEncoder::indexKey(longText);
    EXPECT_EQ(cut.size(), IndexEncoder::maximumKeySize);
    // Cutting may lower a key but must not raise it; a prefix sorts at or before the whole.
    // Equality is allowed here, while the text with a further "y" must sort strictly later.
    EXPECT_LE(cut, IndexEncoder::key(longText));
    EXPECT_LT(cut, IndexEncoder::key(longText + QLatin1Char('y')));
}

TEST(DocumentCodecTest, KeepsEveryValueExactly)
{
    // Each entry is easy to alter on the way: 2^53 + 1 if it passes through a double, 3.0 if whole
    // numbers become integers, the trailing zero character if text ends there, and the empty key
    // in the innermost map.
    const Map document{
        {QStringLiteral("int"), int64_t(9007199254740993LL)},
        {QStringLiteral("wholeDouble"), 3.0},
        {QStringLiteral("negativeZero"), -0.0},
        {QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("time"), Timestamp(-62135596800, 123456789)},
        {QStringLiteral("text"), QStringLiteral("Grüße \U0001F600") + QChar(0)},
        {QStringLiteral("null"), Value()},
        {QStringLiteral("nested"), Array{Array{1, 2.5}, Map{{QStringLiteral("deep"), Map{{QString(), true}}}}}},
    };
    const Map decoded = DocumentCodec::decode(DocumentCodec::encode(document), DocumentPath::fromString("rooms/r"));
    // identical and not compare, which would accept the integer 3 for 3.0.
    EXPECT_TRUE(Value::identical(decoded, document));
    EXPECT_EQ(decoded.at(QStringLiteral("wholeDouble")).type(), Value::Type::Double);
    // -0.0 == 0.0 is true, so only the sign bit shows whether the sign survived.
    EXPECT_TRUE(std::signbit(decoded.at(QStringLiteral("negativeZero")).toDouble()));
}

TEST(DocumentCodecTest, DamagedBytesAreADataLossErrorNamingThePathNotTheContent)
{
    // The lengths are given because a zero byte would end a C string: the first sample is 2 bytes
    // plus the 7 of "garbage". Empty input must fail too and not pass as an empty document.
    for (const QByteArray &bytes : {QByteArray("\xff\x00garbage", 9), QByteArray("\x01", 1), QByteArray(),
                                    QByteArray("\xa1\x64name\x67secret", 13)}) {
        try {
            DocumentCodec::decode(bytes, DocumentPath::fromString("rooms/r7"));
            // Reached only when decode accepted the bytes, as an error jumps straight to the
            // handler.
            ADD_FAILURE() << "decoded damaged bytes";
        } catch (const AppError &error) {
            EXPECT_TRUE(StoreError::is(error, StoreError::DataLoss));
            EXPECT_TRUE(error.description().contains(QStringLiteral("rooms/r7"))) << error.description().toStdString();
            // The samples contain these words, so a description that quotes the damaged bytes is
            // caught here.
            EXPECT_FALSE(error.description().contains(QStringLiteral("secret")));
            EXPECT_FALSE(error.description().contains(QStringLiteral("garbage")));
        }
    }
}

// The server's form: what JSON itself would lose (64-bit integers, NaN and
// the infinities, timestamps, maps that look like tagged values) is tagged.
TEST(JsonDocumentCodecTest, KeepsEveryValueExactly)
{
    // 0.1 has no exact binary form, so its text needs enough digits to parse back to the same
    // double. The text entry contains what looks like a tag but must stay a string, and
    // looksTagged must come back as a map holding "7", not as the integer 7.
    const Map document{
        {QStringLiteral("int"), int64_t(std::numeric_limits<int64_t>::min())},
        {QStringLiteral("wholeDouble"), 3.0},
        {QStringLiteral("smallDouble"), 0.1},
        {QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("infinity"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("time"), Timestamp(-62135596800, 123456789)},
        {QStringLiteral("text"), QStringLiteral("Grüße \U0001F600 {\"$int\": \"1\"}")},
        {QStringLiteral("null"), Value()},
        {QStringLiteral("looksTagged"), Map{{QStringLiteral("$int"), QStringLiteral("7")}}},
        {QStringLiteral("nested"), Array{Array{1, 2.5}, Map{{QStringLiteral("deep"), Map{{QString(), true}}}}}},
    };
    const QByteArray json = JsonDocumentCodec::encode(document);
    const Map decoded = JsonDocumentCodec::decode(json, DocumentPath::fromString("rooms/r"));
    EXPECT_TRUE(Value::identical(decoded, document)) << json.toStdString();
    EXPECT_EQ(decoded.at(QStringLiteral("wholeDouble")).type(), Value::Type::Double);
    EXPECT_EQ(decoded.at(QStringLiteral("looksTagged")).type(), Value::Type::Map);
}

TEST(JsonDocumentCodecTest, DamagedTextIsADataLossErrorNamingThePathNotTheContent)
{
    // Three kinds of damage: valid JSON that is not an object, an object cut off before its end,
    // and text that is not JSON at all.
    for (const QByteArray &json : {QByteArray("[1]"), QByteArray("{\"secret\": 1"), QByteArray("garbage")}) {
        try {
            JsonDocumentCodec::decode(json, DocumentPath::fromString("rooms/r7"));
            ADD_FAILURE() << "decoded " << json.toStdString();
        } catch (const AppError &error) {
            EXPECT_TRUE(StoreError::is(error, StoreError::DataLoss));
            EXPECT_TRUE(error.description().contains(QStringLiteral("rooms/r7")));
            EXPECT_FALSE(error.description().contains(QStringLiteral("secret")));
        }
    }
}

// One value no client can read (a participant wrote it past an older
// server) costs its field, never the shared document: the room keeps its
// summary and stays in everyone's library.
TEST(JsonDocumentCodecTest, AnUnreadableFieldIsLeftOutAndTheRestIsRead)
{
    // A double ends near 1.8e308 and its smallest positive value is about 4.9e-324, so 1e400
    // overflows and 1e-400 underflows, also when written out without an exponent. A bad element
    // costs the whole list, as dropping only the 2e-999 would leave [1, 3] with shifted positions.
    // In a map only the bad key goes.
    const struct
    {
        // Must be an object with at least one field and end in its closing brace, because the test
        // cuts that brace off and appends more fields after a comma.
        const char *bad;
        // Path of the field that must be missing, with a dot for one level of nesting. The last
        // case names only "a"; the size check at the end covers "b" and "c".
        const char *expectedLeftOut;
    } cases[] = {
        {R"({"updatedAt": 1e-400})", "updatedAt"},
        {R"({"updatedAt": -1e-400})", "updatedAt"},
        {R"({"updatedAt": 1e400})", "updatedAt"},
        {R"({"updatedAt": 0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001})",
         "updatedAt"},
        {R"({"list": [1, 2e-999, 3]})", "list"},
        {R"({"nested": {"deep": 1e999, "kept": true}})", "nested.deep"},
        {R"({"tag": {"$what": 1}})", "tag"},
        {R"({"int": {"$int": "x"}})", "int"},
        {R"({"a": 1e-400, "b": 1e400, "c": [1e-400]})", "a"},
    };
    for (const auto &testCase : cases) {
        QByteArray json = testCase.bad;
        // {"tag": {"$what": 1}} loses its last brace and goes on with the three good fields, so
        // the unreadable field comes first and the decoder has to carry on after it.
        json.chop(1);
        json += R"(, "summary": "S", "count": 2.5, "participantIds": ["ann", "bob"]})";
        const Map decoded = JsonDocumentCodec::decode(json, DocumentPath::fromString("chatrooms/r"));
        EXPECT_EQ(decoded.at(QStringLiteral("summary")), Value("S")) << json.toStdString();
        EXPECT_EQ(decoded.at(QStringLiteral("count")), Value(2.5)) << json.toStdString();
        EXPECT_EQ(decoded.at(QStringLiteral("participantIds")), Value(Array{"ann", "bob"})) << json.toStdString();
        const QString leftOut = QString::fromUtf8(testCase.expectedLeftOut);
        // "nested.deep" gives "nested" here and "deep" below; a path without a dot stays whole.
        const QString top = leftOut.section(QLatin1Char('.'), 0, 0);
        if (leftOut.contains(QLatin1Char('.'))) {
            const Map &nested = decoded.at(top).toMap();
            EXPECT_FALSE(nested.contains(leftOut.section(QLatin1Char('.'), 1))) << json.toStdString();
            EXPECT_EQ(nested.at(QStringLiteral("kept")), Value(true));
        } else {
            EXPECT_FALSE(decoded.contains(top)) << json.toStdString();
        }
        // The three appended fields remain, plus the outer map in the nested case, which makes 4.
        // With "a", "b" and "c" all unreadable, a size of 3 proves that each of them is gone.
        EXPECT_EQ(decoded.size(), leftOut.contains(QLatin1Char('.')) ? 4u : 3u) << json.toStdString();
    }
}

TEST(IndexEncoderTest, EntriesCoverNestedFieldsAndArrayElements)
{
    const Map document{
        {QStringLiteral("tags"), Array{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("meta"), Map{{QStringLiteral("owner"), QStringLiteral("u1")}}},
        {QStringLiteral("dotted.key"), 1},
    };
    QStringList described;
    // Marks element entries with "[]", since they carry the same field name as the entry for the
    // whole array.
    for (const auto &entry : IndexEncoder::entries(document))
        described.append(entry.field + (entry.kind == IndexEncoder::EntryKind::ArrayElement ? "[]" : ""));
    // Sorted so that the test does not depend on the order in which entries are produced.
    described.sort();
    // Three fields give six entries: one for the dotted name, two for meta (the map and its owner)
    // and three for tags (the array and its two elements). The backslash keeps a field called
    // "dotted.key" apart from a field "key" inside a map "dotted".
    EXPECT_EQ(described, (QStringList{"dotted\\.key", "meta", "meta.owner", "tags", "tags[]", "tags[]"}));
}

} // namespace
