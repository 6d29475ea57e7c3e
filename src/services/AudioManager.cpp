/*
 * Asks the supplied function for the microphones, publishes whether there are any, and selects the
 * first. Each property is signalled only when its value changes, so repeating the check with the
 * same devices is silent.
 */
#include "AudioManager.h"

#include "platform/system/AssignIfChanged.h"

#include <QMediaDevices>

namespace quorvel {

// An empty function is replaced by Qt's own listing, so m_listMicrophones can be called without a
// test.
AudioManager::AudioManager(MicrophoneList listMicrophones, QObject *parent)
    : QObject(parent)
    , m_listMicrophones(listMicrophones ? std::move(listMicrophones) : &QMediaDevices::audioInputs)
{
    checkAudioInputAvailability();
}

RecordingSettings AudioManager::recordingSettings()
{
    RecordingSettings settings;
    settings.formatId = RecordingSettings::aacFormatId;
    settings.sampleRate = 44100.0;
    settings.numberOfChannels = 2;
    settings.encoderBitRate = 128000;
    settings.encoderAudioQuality = RecordingSettings::highQuality;
    settings.linearPcmBitDepth = 16;
    settings.linearPcmIsBigEndian = false;
    settings.linearPcmIsFloat = false;
    return settings;
}

void AudioManager::checkAudioInputAvailability()
{
    // One listing feeds both properties, so availability and device describe the same moment.
    const QList<QAudioDevice> microphones = m_listMicrophones();
    if (assignIfChanged(m_isAudioInputAvailable, !microphones.isEmpty()))
        emit isAudioInputAvailableChanged();
    const QAudioDevice first = microphones.isEmpty() ? QAudioDevice() : microphones.first();
    if (assignIfChanged(m_selectedInputDevice, first))
        emit selectedInputDeviceChanged();
}

} // namespace quorvel

#include "moc_AudioManager.cpp"
