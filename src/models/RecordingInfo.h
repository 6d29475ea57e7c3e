#pragma once

#include <QString>

namespace quorvel {

// What recordings and imported documents have in common for the library
// rows: identity, file name and length. Each adopter gives it through its
// recordingInfo(); a document always reports a duration of 0.
struct RecordingInfo
{
    QString id;
    QString fileName;
    double duration = 0;
};

} // namespace quorvel
