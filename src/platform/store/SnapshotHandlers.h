#pragma once

#include "DocumentSnapshot.h"
#include "QuerySnapshot.h"

#include "platform/system/AppError.h"

#include <functional>

namespace quorvel::store {

// Callbacks of snapshot listeners; always called on the main thread.
using DocumentSnapshotHandler = std::function<void(const DocumentSnapshot &snapshot)>;
using QuerySnapshotHandler = std::function<void(const QuerySnapshot &snapshot)>;
// Called once when a listener fails (invalid path or query, denied document,
// unreadable database); the listener then ends.
using ListenErrorHandler = std::function<void(const AppError &error)>;

// Whether a listener also hears of changes that touch only a snapshot's
// metadata. The embedded store's metadata never changes (see
// SnapshotMetadata), so both deliver the same snapshots here; the choice
// states the caller's intent for stores whose metadata does change.
enum class MetadataChanges { Exclude, Include };

} // namespace quorvel::store
