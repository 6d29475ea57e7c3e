#pragma once

namespace quorvel {

class NotificationCenter;
class RecordingManager;

// Stops the running recording; once it is saved, "refreshLibrary" carries the
// saved recording's id, on which the library lists and selects it (and posts
// without one when there was nothing to save). The recorder bar's Stop & Save
// and the New Recording command both stop a recording this way.
void stopAndSave(RecordingManager &manager, NotificationCenter &notifications);

} // namespace quorvel
