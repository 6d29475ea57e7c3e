/*
 * Turns document maps into CBOR bytes and back. Encoding recurses through write() and writeMap()
 * into one stream writer; decoding recurses through readValue() and its helpers over one stream
 * reader, whose position they share. A helper therefore has to leave the reader just past the item
 * it read, or the next one starts in the wrong place. A malformed or unexpected item throws
 * Damaged, which unwinds the whole recursion up to decode().
 */
#include "DocumentCodec.h"

#include "platform/store/StoreError.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <limits>

namespace quorvel::store {

namespace {

constexpr auto extendedTimeTag = QCborTag(1001);
constexpr int secondsKey = 1;
constexpr int nanosecondsKey = -9;

// Writing and reading go straight between Values and the byte stream (no
// intermediate QCborValue tree): documents are decoded for every query
// candidate, so this is the hot path of reads.

void write(QCborStreamWriter &writer, const Value &value);

void writeMap(QCborStreamWriter &writer, const Map &map)
{
    // The size is written ahead of the entries, so exactly that many key and value pairs must
    // follow.
    writer.startMap(map.size());
    for (const auto &[key, field] : map) {
        writer.append(key);
        write(writer, field);
    }
    writer.endMap();
}

void write(QCborStreamWriter &writer, const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        writer.appendNull();
        break;
    case Value::Type::Bool:
        writer.append(value.toBool());
        break;
    case Value::Type::Integer:
        // The cast selects the qint64 overload; where int64_t is a different type of the same
        // width, the call would be ambiguous without it.
        writer.append(qint64(value.toInteger()));
        break;
    case Value::Type::Double:
        writer.append(value.toDouble());
        break;
    case Value::Type::String:
        writer.append(value.toString());
        break;
    case Value::Type::Timestamp:
        // The order is fixed, because readTimestamp() expects seconds first: 5 seconds and 7
        // nanoseconds become tag 1001 on {1: 5, -9: 7}.
        writer.append(extendedTimeTag);
        writer.startMap(2);
        writer.append(secondsKey);
        writer.append(qint64(value.toTimestamp().seconds()));
        writer.append(nanosecondsKey);
        writer.append(qint64(value.toTimestamp().nanoseconds()));
        writer.endMap();
        break;
    case Value::Type::Array:
        writer.startArray(value.toArray().size());
        for (const Value &element : value.toArray())
            write(writer, element);
        writer.endArray();
        break;
    case Value::Type::Map:
        writeMap(writer, value.toMap());
        break;
    }
}

// Thrown while reading; decode() turns it into the error naming the document.
struct Damaged
{
};

// Being noreturn, it can end a branch of a function that must return a value, as in readValue().
[[noreturn]] void damaged()
{
    throw Damaged();
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_reader(bytes)
    {
    }

    Map document()
    {
        // Empty input has no map at its start and is refused here as well.
        if (!m_reader.isMap())
            damaged();
        Map map = readMap();
        // readMap() checks before it leaves its container; this check catches an error met while
        // leaving it.
        check();
        return map;
    }

private:
    void check()
    {
        if (m_reader.lastError() != QCborError::NoError)
            damaged();
    }

    void next()
    {
        if (!m_reader.next())
            damaged();
    }

    int64_t readInteger()
    {
        // An unsigned 9223372036854775808 is one more than int64_t holds and would turn negative,
        // so it counts as damage.
        if (!m_reader.isInteger()
            || (m_reader.isUnsignedInteger()
                && m_reader.toUnsignedInteger() > quint64(std::numeric_limits<int64_t>::max())))
            damaged();
        // The number has to be taken before next(), which moves the reader off it.
        const int64_t number = m_reader.toInteger();
        next();
        return number;
    }

    QString readString()
    {
        if (!m_reader.isString())
            damaged();
        QString text;
        // A string may arrive in several chunks, which are joined until the reader reports its
        // end. Reading that end also moves the reader past the string, so next() must not be
        // called here.
        auto chunk = m_reader.readString();
        for (; chunk.status == QCborStreamReader::Ok; chunk = m_reader.readString()) {
            if (text.isEmpty())
                text = std::move(chunk.data);
            else
                text += chunk.data;
        }
        if (chunk.status == QCborStreamReader::Error)
            damaged();
        return text;
    }

    Map readMap()
    {
        Map map;
        m_reader.enterContainer();
        while (m_reader.hasNext()) {
            // Keys were written in map order, so each goes at the end.
            QString key = readString();
            // The key is read in a statement of its own because the order of evaluating arguments
            // is unspecified, while the stream holds the key before its value. The hint affects
            // speed only: keys out of order still land in their places, and a repeated key keeps
            // its first value.
            map.emplace_hint(map.end(), std::move(key), readValue());
        }
        // hasNext() is also false after an error, so without this check a truncated map would pass
        // for a shorter one.
        check();
        m_reader.leaveContainer();
        return map;
    }

    Array readArray()
    {
        Array array;
        m_reader.enterContainer();
        while (m_reader.hasNext())
            array.push_back(readValue());
        check();
        m_reader.leaveContainer();
        return array;
    }

    Timestamp readTimestamp()
    {
        if (!m_reader.isMap())
            damaged();
        m_reader.enterContainer();
        if (readInteger() != secondsKey)
            damaged();
        const int64_t seconds = readInteger();
        if (readInteger() != nanosecondsKey)
            damaged();
        const int64_t nanoseconds = readInteger();
        // A third entry is refused: the map must hold the two written by write() and nothing more.
        if (m_reader.hasNext())
            damaged();
        m_reader.leaveContainer();
        return Timestamp(seconds, int32_t(nanoseconds));
    }

    Value readValue()
    {
        check();
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return readInteger();
        case QCborStreamReader::String:
            return readString();
        case QCborStreamReader::Array:
            return readArray();
        case QCborStreamReader::Map:
            return readMap();
        case QCborStreamReader::Tag:
            if (m_reader.toTag() != extendedTimeTag)
                damaged();
            // Steps from the tag to the item it marks, which readTimestamp() then requires to be a
            // map.
            next();
            return readTimestamp();
        case QCborStreamReader::SimpleType:
            return readSimple();
        case QCborStreamReader::Double: {
            const double number = m_reader.toDouble();
            next();
            return number;
        }
        // Byte strings, half and single floats and invalid items end here, since write() produces
        // none of them.
        default:
            damaged();
        }
    }

    Value readSimple()
    {
        const QCborSimpleType simple = m_reader.toSimpleType();
        next();
        switch (simple) {
        case QCborSimpleType::False:
            return false;
        case QCborSimpleType::True:
            return true;
        case QCborSimpleType::Null:
            return Value();
        default:
            damaged();
        }
    }

    QCborStreamReader m_reader;
};

} // namespace

QByteArray DocumentCodec::encode(const Map &document)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeMap(writer, document);
    return bytes;
}

Map DocumentCodec::decode(const QByteArray &bytes, const DocumentPath &path)
{
    try {
        // Damaged carries no details; the path is known only here, so the error gets its text
        // here.
        return Reader(bytes).document();
    } catch (const Damaged &) {
        throw StoreError::dataLoss(
            QStringLiteral("The stored document %1 is damaged and cannot be read.").arg(path.toString()));
    }
}

} // namespace quorvel::store
