#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentWrite.h"
#include "platform/store/Query.h"
#include "platform/store/Timestamp.h"

#include <QByteArray>

#include <vector>

namespace quorvel::store {

// The JSON parameters of the server's functions (server/4-store.sql).
class ServerRequests
{
public:
    // quorvel.commit's writes: [{"collection", "id", "op", "data",
    // "updates": [[segments, value]], "transforms": [{"field", "op", "operand"}]}].
    static QByteArray writes(const std::vector<DocumentWrite> &writes);
    // A time transform's value.
    static QByteArray time(const Timestamp &now);
    // quorvel.query's filter: what the documents must contain for the
    // query's string and boolean equality and array-contains filters, so
    // the server's index finds the candidates; {} when none applies. The
    // client still checks every filter.
    static QByteArray containmentFilter(const Query &query);
};

} // namespace quorvel::store
