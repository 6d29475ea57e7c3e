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

} // namespace quorvel::test
