/*
 * Gives an AudioManager a device list that is always empty, so the outcome does not depend on the
 * computer's microphones. With no device it must still answer each question and offer complete
 * recording settings.
 */
#include "services/AudioManager.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AudioManagerTest, WithoutMicrophonesNothingIsSelectedAndTheSettingsStandAll)
{
    AudioManager manager([] { return QList<QAudioDevice>(); });

    EXPECT_FALSE(manager.isAudioInputAvailable());
    EXPECT_TRUE(manager.selectedInputDevice().isNull());
    EXPECT_EQ(manager.inputLevel(), 0.0f);

    const RecordingSettings settings = manager.recordingSettings();
    EXPECT_EQ(settings.formatId, 0x61616320u);
    EXPECT_EQ(settings.sampleRate, 44100.0);
    EXPECT_EQ(settings.numberOfChannels, 2);
    EXPECT_EQ(settings.encoderBitRate, 128000);
    EXPECT_EQ(settings.encoderAudioQuality, 96);
    EXPECT_EQ(settings.linearPcmBitDepth, 16);
    EXPECT_FALSE(settings.linearPcmIsBigEndian);
    EXPECT_FALSE(settings.linearPcmIsFloat);
    // A second call gives equal settings, so reading them changes nothing.
    EXPECT_EQ(manager.recordingSettings(), settings);
}
