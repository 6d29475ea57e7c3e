// The transcribe tool run as a program.

#include "support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A WAV file without a single sample is reported as an error, never printed
// as an empty transcript. The audio is read before the model, so a model
// folder that only names the model is enough here.
TEST(TranscribeToolTest, AFileWithoutSamplesIsAnError)
{
    QTemporaryDir folder;
    const QString model = QStringLiteral("openai_whisper-tiny.en");
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("models/") + model));
    QFile modelFile(folder.filePath(QStringLiteral("models/") + model + QStringLiteral("/model.qwt")));
    ASSERT_TRUE(modelFile.open(QIODevice::WriteOnly));
    modelFile.close();

    const struct
    {
        const char *name;
        int sampleRate;
        int channels;
    } cases[] = {{"empty-mono.wav", 16000, 1}, {"empty-stereo.wav", 44100, 2}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString audio = folder.filePath(QString::fromLatin1(testCase.name));
        quorvel::test::writeWav(audio, testCase.sampleRate, testCase.channels, 0, [](qsizetype, int) { return 0.0; });

        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVEL_MODELS_DIR"), folder.filePath(QStringLiteral("models")));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(TRANSCRIBE_TOOL), {audio, QStringLiteral("--model"), model});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_EQ(tool.readAllStandardOutput().toStdString(), "");
        // FFmpeg may note things about the file first.
        const QStringList lines = QString::fromUtf8(tool.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last().toStdString(), "transcribe: no audio in " + std::string(testCase.name));
    }
}

} // namespace
