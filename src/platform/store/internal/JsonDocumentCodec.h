#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentPath.h"
#include "platform/store/Value.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace quorvel::store {

// The server's form of a document: JSON that the server's functions and
// access policies read as plain JSON where it matters to them (strings,
// booleans, arrays, maps), and that keeps every Value exactly:
//   integer    {"$int": "-12"}        (a string: JSON numbers are not int64)
//   double     a number; NaN and the infinities {"$double": "NaN"} etc.
//   timestamp  {"$ts": [seconds, nanoseconds]}
//   a map whose only key starts with "$"   {"$map": {...}}
class JsonDocumentCodec
{
public:
    static QByteArray encode(const Map &document);
    // The parts, for requests that carry documents and values.
    static QJsonObject toJson(const Map &map);
    static QJsonValue toJson(const Value &value);
    // Throws an AppError (data loss) naming `path`, never the text, when
    // `json` is no JSON object. A field whose value is of no form this codec
    // writes (a number no double holds, an unknown tag) is left out and
    // logged by name, and the rest of the document is read.
    static Map decode(const QByteArray &json, const DocumentPath &path);
};

} // namespace quorvel::store
