/*
 * Generates WAV files sample by sample and runs ffmpeg and ffprobe as child processes to convert
 * and inspect audio. The sine writer only supplies a formula and a frame count; the general writer
 * does all the file output. The functions share no state, so a path on disk is what links writing,
 * converting and probing. An output file that cannot be opened makes the writer return silently,
 * while the ffmpeg and ffprobe helpers report failure through their return values.
 */
#include "AudioFixtures.h"

#include <QAudioDevice>
#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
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
    // Two bytes per sample: one second of stereo at 48000 Hz is 48000 * 2 * 2 = 192000 bytes.
    const quint32 dataSize = quint32(frames * channels * 2);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header make the 36.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(sampleRate) << quint32(sampleRate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // Without the clamp, a sample such as 1.5 would scale past what qint16 holds. Full
            // scale is symmetric: -1.0 becomes -32767.
            const double value = std::clamp(sample(frame, channel), -1.0, 1.0);
            out << qint16(std::lround(value * 32767));
        }
    }
}

void writeSineWav(const QString &path, int sampleRate, int channels, double seconds, double frequency, double amplitude)
{
    // Rounds to the nearest whole frame, so 0.5 s at 44100 Hz gives 22050 frames.
    writeWav(path, sampleRate, channels, qsizetype(std::llround(seconds * sampleRate)), [=](qsizetype frame, int) {
        return amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / sampleRate);
    });
}

bool convertWithFfmpeg(const QString &input, const QString &output, const QStringList &extraArguments)
{
    QProcess ffmpeg;
    // The extra arguments stand between input and output, where ffmpeg takes them as options of
    // the output.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-loglevel", "error", "-y", "-i", input} + extraArguments
                     + QStringList{output});
    // The wait also returns false when ffmpeg cannot be started, so a machine without it gets
    // false here.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

ProbedAudio probeAudio(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "a:0", "-show_entries",
                   "stream=codec_name,profile,sample_rate,channels:format=duration", "-of", "json", path});
    ProbedAudio probed;
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return probed;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value("streams").toArray().first().toObject();
    probed.codec = stream.value("codec_name").toString();
    probed.profile = stream.value("profile").toString();
    // ffprobe writes the sample rate and duration as JSON strings but the channel count as a
    // number; calling toInt() directly on a string value would give 0.
    probed.sampleRate = stream.value("sample_rate").toString().toInt();
    probed.channels = stream.value("channels").toInt();
    probed.duration = root.value("format").toObject().value("duration").toString().toDouble();
    return probed;
}

QString microphoneProblem()
{
    if (!QMediaDevices::audioInputs().isEmpty())
        return {};
    return QStringLiteral("No microphone is reachable (PULSE_SERVER=\"%1\"). Run the tests through "
                          "scripts/run-tests.sh, which starts a private PulseAudio daemon with a test microphone.")
        .arg(qEnvironmentVariable("PULSE_SERVER"));
}

} // namespace quorvel::test
