#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentChange.h"
#include "platform/store/DocumentSnapshot.h"
#include "platform/store/Query.h"

#include <vector>

namespace quorvel::store {

// The changes that turn one query result into the next: removals (in the old
// order), then additions and modifications (in the new order), with indexes
// counted as if the earlier changes of the list were already applied. A
// document counts as modified only when its fields changed exactly
// (Value::identical); one that merely moved because others changed is not
// listed.
class SnapshotDiff
{
public:
    static std::vector<DocumentChange> changes(const Query &query, const std::vector<DocumentSnapshot> &before,
                                               const std::vector<DocumentSnapshot> &after);
};

} // namespace quorvel::store
