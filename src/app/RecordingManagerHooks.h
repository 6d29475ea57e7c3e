#pragma once

#include <functional>

namespace quorvel {

// Where the application shell reaches the recordings store. The shell only
// needs three of its operations: whether a recording runs and stopping it
// (at quit), and the cloud-folder set-up (at start). The recordings store
// installs them when it is built into the application; until then there is
// no recording to stop and no cloud folder to set up, and the shell does
// nothing for them.
struct RecordingManagerHooks
{
    std::function<bool()> isRecording;
    // Stops the recorder and saves the recording; must not wait for the
    // asynchronous half of saving.
    std::function<void()> stopRecording;
    // Starts the cloud-folder set-up in the background; returns at once.
    std::function<void()> setupICloudSync;

    static RecordingManagerHooks &installed();
};

} // namespace quorvel
