#pragma once

#include "platform/audio/RecordingSettings.h"

#include <QAudioDevice>
#include <QList>
#include <QObject>

#include <functional>

namespace quorvel {

// The audio-input side of the recorder: finds the microphones once, when it is
// created, and supplies the one fixed set of settings every recording is
// written with, which the recorder reads without a manager.
class AudioManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAudioInputAvailable READ isAudioInputAvailable NOTIFY isAudioInputAvailableChanged)
    Q_PROPERTY(QAudioDevice selectedInputDevice READ selectedInputDevice NOTIFY selectedInputDeviceChanged)
    Q_PROPERTY(float inputLevel READ inputLevel CONSTANT)
public:
    using MicrophoneList = std::function<QList<QAudioDevice>()>;

    // `listMicrophones` defaults to Qt Multimedia's audio inputs.
    explicit AudioManager(MicrophoneList listMicrophones = {}, QObject *parent = nullptr);

    bool isAudioInputAvailable() const { return m_isAudioInputAvailable; }
    // The first microphone found; a null device when there is none.
    QAudioDevice selectedInputDevice() const { return m_selectedInputDevice; }
    // Nothing measures it: the level shown while recording comes from the recorder.
    float inputLevel() const { return 0.0f; }

    // AAC, 44,100 Hz, 2 channels, 128,000 bit/s, high quality, read from the
    // microphone as 16-bit little-endian integers. A new value on every call.
    static RecordingSettings recordingSettings();

    void checkAudioInputAvailability();

signals:
    void isAudioInputAvailableChanged();
    void selectedInputDeviceChanged();

private:
    MicrophoneList m_listMicrophones;
    bool m_isAudioInputAvailable = false;
    QAudioDevice m_selectedInputDevice;
};

} // namespace quorvel
