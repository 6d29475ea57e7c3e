/*
 * Writes small WAV files into a temporary folder and has the transcriber load their samples, one
 * table row at a time. One column decides the outcome for both branches: a row either returns that
 * number of samples, or throws an AppError whose domain and text are checked.
 */
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"
#include "transcription/OnDeviceTranscriber.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A WAV file without a single sample is a failure to load, with its reason,
// never an empty transcript; a short one loads.
TEST(OnDeviceTranscriberTest, AFileWithoutSamplesFailsToLoad)
{
    const struct
    {
        const char *name;
        int sampleRate;
        int channels;
        qsizetype frames;
        std::size_t samples; // 0: the load fails
    } cases[] = {
        {"empty-mono.wav", 16000, 1, 0, 0},
        {"empty-stereo.wav", 44100, 2, 0, 0},
        {"half-a-second.wav", 16000, 1, 8000, 8000},
    };
    QTemporaryDir folder;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString path = folder.filePath(QString::fromLatin1(testCase.name));
        // Even frames are -0.25 and odd ones 0.25, so the half-second row holds a signal and not
        // silence: 8000 frames at 16000 a second.
        writeWav(path, testCase.sampleRate, testCase.channels, testCase.frames,
                 [](qsizetype frame, int) { return frame % 2 ? 0.25 : -0.25; });
        try {
            const std::vector<float> samples =
                runTask(OnDeviceTranscriber::loadSamples(path, std::make_shared<std::atomic_bool>(false)));
            // Reached only when loading returned, so a row that expects 0 samples has already gone
            // wrong here.
            EXPECT_NE(testCase.samples, 0u) << "an empty file loaded";
            EXPECT_EQ(samples.size(), testCase.samples);
        } catch (const AppError &error) {
            EXPECT_EQ(testCase.samples, 0u) << error.description().toStdString();
            EXPECT_EQ(error.domain().toStdString(), "AudioDecoder");
            EXPECT_EQ(error.description().toStdString(), "no audio in " + std::string(testCase.name));
        }
    }
}

} // namespace
