#pragma once

namespace quorvel::store {

// Where a snapshot's data came from. The embedded store commits every write
// to its file before any snapshot shows it, so hasPendingWrites is always
// false here; fromCache is true only for reads that asked for the cache.
struct SnapshotMetadata
{
    bool hasPendingWrites = false;
    bool fromCache = false;

    bool operator==(const SnapshotMetadata &) const = default;
};

} // namespace quorvel::store
