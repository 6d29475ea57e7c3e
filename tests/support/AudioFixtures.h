#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel::test {

// Writes a 16-bit PCM WAV file. `sample(frame, channel)` gives values in [-1, 1].
void writeWav(const QString &path, int sampleRate, int channels, qsizetype frames,
              const std::function<double(qsizetype frame, int channel)> &sample);

// A sine tone of `frequency` Hz and `amplitude`, the same on every channel.
void writeSineWav(const QString &path, int sampleRate, int channels, double seconds, double frequency = 440,
                  double amplitude = 0.5);

// Converts `input` with the ffmpeg command-line tool (e.g. to .m4a); true on success.
bool convertWithFfmpeg(const QString &input, const QString &output, const QStringList &extraArguments = {});

// What ffprobe reports of the first audio stream of a file.
struct ProbedAudio
{
    QString codec;   // e.g. "aac"
    QString profile; // e.g. "LC"
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
};
// Runs ffprobe on `path`; the codec is empty when the file has no audio stream.
ProbedAudio probeAudio(const QString &path);

// Empty when a microphone is reachable; otherwise says why a test that needs
// one cannot run (scripts/run-tests.sh starts a private PulseAudio daemon).
QString microphoneProblem();

} // namespace quorvel::test
