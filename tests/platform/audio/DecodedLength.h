#pragma once

#include <QString>

namespace quorvel::test {

// The length in seconds of what FFmpeg decodes of a stereo file at `sampleRate`.
double decodedSeconds(const QString &path, int sampleRate);

} // namespace quorvel::test
