/*
 * Stands in for a platform player using plain fields: the test writes them to set what the code
 * under test will read, and reads them to see what that code did. No clock runs, so the position
 * moves only when the test or a seek sets it, and playback doesn't end by itself.
 */
#pragma once

#include "platform/audio/PlatformAudioPlayer.h"

#include <memory>

namespace quorvel::test {

// A platform player whose position and playing flag the test sets, and which
// counts the calls made on it. `released` turns true when it is destroyed.
class ScriptedAudioPlayer final : public PlatformAudioPlayer
{
public:
    explicit ScriptedAudioPlayer(double duration)
        : m_duration(duration)
    {
    }
    // The flag is shared, so a test that copies the pointer beforehand can still read it once the
    // player is gone.
    ~ScriptedAudioPlayer() override { *released = true; }

    double duration() const override { return m_duration; }
    double currentTime() const override { return position; }
    void setCurrentTime(double seconds) override
    {
        // Only seeks made through this call are counted; a test assigning `position` directly
        // leaves the count alone.
        ++seekCount;
        position = seconds;
    }
    bool isPlaying() const override { return playing; }
    bool prepareToPlay() override
    {
        ++prepareCount;
        return true;
    }
    bool play() override
    {
        ++playCount;
        playing = true;
        return true;
    }
    void pause() override { playing = false; }
    void stop() override
    {
        // The position stays where it was; only the playing flag is cleared.
        ++stopCount;
        playing = false;
    }
    bool isRateEnabled() const override { return rateEnabled; }
    void setRateEnabled(bool enabled) override { rateEnabled = enabled; }
    float rate() const override { return m_rate; }
    void setRate(float rate) override { m_rate = rate; }

    double position = 0;
    bool playing = false;
    bool rateEnabled = false;
    int prepareCount = 0;
    int playCount = 0;
    int stopCount = 0;
    int seekCount = 0;
    std::shared_ptr<bool> released = std::make_shared<bool>(false);

private:
    double m_duration;
    float m_rate = 1.0f;
};

} // namespace quorvel::test
