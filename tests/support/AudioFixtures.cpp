#include "AudioFixtures.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>

#include <cmath>
#include <numbers>

namespace quorvel::test {

void writeWav(const QString &path, int sampleRate, int channels, qsizetype frames,
              const std::function<double(qsizetype, int)> &sample)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataSize = quint32(frames * channels * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(sampleRate)
        << quint32(sampleRate * channels * 2) << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const double value = std::clamp(sample(frame, channel), -1.0, 1.0);
            out << qint16(std::lround(value * 32767));
        }
    }
}

void writeSineWav(const QString &path, int sampleRate, int channels, double seconds, double frequency,
                  double amplitude)
{
    writeWav(path, sampleRate, channels, qsizetype(std::llround(seconds * sampleRate)),
             [=](qsizetype frame, int) {
                 return amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / sampleRate);
             });
}

bool convertWithFfmpeg(const QString &input, const QString &output, const QStringList &extraArguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-loglevel", "error", "-y", "-i", input} + extraArguments + QStringList{output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace quorvel::test
