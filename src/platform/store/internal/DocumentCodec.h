#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentPath.h"
#include "platform/store/Value.h"

#include <QByteArray>

namespace quorvel::store {

// The stored form of a document: CBOR, which keeps every Value exactly
// (integers stay integers, doubles stay doubles bit for bit, strings are
// UTF-8). A timestamp is the extended-time tag 1001 holding {1: seconds,
// -9: nanoseconds}, so no precision is lost.
class DocumentCodec
{
public:
    static QByteArray encode(const Map &document);
    // Throws an AppError (data loss) naming `path`, never the bytes, when
    // `bytes` is not a document this codec wrote.
    static Map decode(const QByteArray &bytes, const DocumentPath &path);
};

} // namespace quorvel::store
