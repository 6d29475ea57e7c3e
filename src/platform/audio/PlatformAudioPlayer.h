#pragma once

namespace quorvel {

// The platform's player of one audio file: what the application's
// AudioPlayer drives and polls. Positions are seconds of the file. Main
// thread only. Releasing a player stops its sound.
class PlatformAudioPlayer
{
public:
    virtual ~PlatformAudioPlayer() = default;

    // Known as soon as the player exists.
    virtual double duration() const = 0;
    // The position being heard; duration() once playback has run to the end.
    virtual double currentTime() const = 0;
    // Moves the position (clamped to the file) without changing whether it plays.
    virtual void setCurrentTime(double seconds) = 0;

    virtual bool isPlaying() const = 0;
    // Gets ready to play from the current position without a delay; false when
    // there is no audio output to play to.
    virtual bool prepareToPlay() = 0;
    // Starts or resumes playback; at the end of the file it starts again from
    // the beginning. False when playback cannot start.
    virtual bool play() = 0;
    virtual void pause() = 0;
    // Pauses and lets go of what was prepared; the position stays.
    virtual void stop() = 0;

    // The playback rate applies only while rate control is enabled.
    virtual bool isRateEnabled() const = 0;
    virtual void setRateEnabled(bool enabled) = 0;
    virtual float rate() const = 0;
    // Clamped to 0.5 ... 2; the pitch stays as it is.
    virtual void setRate(float rate) = 0;
};

} // namespace quorvel
