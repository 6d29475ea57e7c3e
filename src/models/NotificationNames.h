#pragma once

#include <QLatin1String>

namespace quorvel {

// Names of the in-process notifications (NotificationCenter) that several
// modules share, and the user-info keys they carry.
struct NotificationNames
{
    // Menu commands, observed by the library window; posted with no user info.
    static constexpr QLatin1String toggleRecording{"app.toggleRecording"};
    static constexpr QLatin1String importAudio{"app.importAudio"};
    static constexpr QLatin1String focusSearch{"app.focusSearch"};
    // Also posted by the recorder bar after it stops a recording, then with
    // the saved recording's id under `savedRecordingIdKey`.
    static constexpr QLatin1String refreshLibrary{"app.refreshLibrary"};
    static constexpr QLatin1String savedRecordingIdKey{"savedRecordingId"};

    // Posted by the audio player for a missing file; user info `fileNameKey`.
    static constexpr QLatin1String audioFileNotFound{"AudioFileNotFound"};
    static constexpr QLatin1String fileNameKey{"fileName"};

    // Posted by the Models settings after a service's key or address was
    // kept; every recording's work takes them up for its next request.
    static constexpr QLatin1String providerSettingsChanged{"app.providerSettingsChanged"};

    // Observed by the recordings store.
    static constexpr QLatin1String networkDidBecomeReachable{"networkDidBecomeReachable"};
};

} // namespace quorvel
