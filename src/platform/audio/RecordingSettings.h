#pragma once

#include <QtGlobal>

namespace quorvel {

// The encoder settings a recording is written with: the output format and
// rate, channels and bit rate of the encoded file, and the linear PCM sample
// layout the microphone is read in.
struct RecordingSettings
{
    // Four-character code of MPEG-4 AAC, 'aac '.
    static constexpr quint32 aacFormatId = 0x61616320;
    // The high level of the 0...127 encoder quality scale.
    static constexpr int highQuality = 96;

    quint32 formatId = 0;
    double sampleRate = 0;
    int numberOfChannels = 0;
    int encoderBitRate = 0;
    int encoderAudioQuality = 0;
    int linearPcmBitDepth = 0;
    bool linearPcmIsBigEndian = false;
    bool linearPcmIsFloat = false;

    bool operator==(const RecordingSettings &) const = default;
};

} // namespace quorvel
