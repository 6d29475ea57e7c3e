#pragma once

#include <QString>

#include <memory>
#include <vector>

struct SwrContext;

namespace quorvel {

class AudioDecoder;

// A file's audio as the model hears it, 16 kHz mono, read piece by piece.
// FFmpeg decodes it at its own rate with the channels averaged, and the SoX
// resampler (through swresample) converts the rate with a steep low-pass
// filter: a 44.1 kHz stereo recording then gives the model what a 16 kHz
// mono one does, without the aliasing a short filter lets through.
class SpeechAudioReader
{
public:
    static constexpr int sampleRate = 16000;

    // Throws AppError (domain "AudioDecoder") for a missing or unreadable file.
    explicit SpeechAudioReader(const QString &path);
    ~SpeechAudioReader();
    SpeechAudioReader(const SpeechAudioReader &) = delete;
    SpeechAudioReader &operator=(const SpeechAudioReader &) = delete;

    // Appends up to about `maxSamples` samples to `out`; returns how many,
    // 0 at the end of the audio.
    long long read(std::vector<float> &out, long long maxSamples);

private:
    std::unique_ptr<AudioDecoder> m_decoder;
    SwrContext *m_resampler = nullptr;
    int m_inputRate = 0;
    bool m_flushed = false;
    std::vector<float> m_input;
};

} // namespace quorvel
