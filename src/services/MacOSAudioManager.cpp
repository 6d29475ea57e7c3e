/*
 * Tracks whether there is a microphone and which one is selected, and supplies the fixed settings
 * for recordings. The microphones come from a function given at construction, or from
 * QMediaDevices when that is empty; each check compares its list with the stored state and signals
 * only what changed.
 */
#include "MacOSAudioManager.h"

#include "platform/system/SharedInstance.h"

#include <QMediaDevices>

namespace quorvel {

MacOSAudioManager::MacOSAudioManager(MicrophoneList listMicrophones, QObject *parent)
    : QObject(parent)
    , m_listMicrophones(listMicrophones ? std::move(listMicrophones) : &QMediaDevices::audioInputs)
{
    // Both fields are set before a caller can read them; no one can be connected yet, so these
    // signals reach nobody.
    checkAudioInputAvailability();
}

MacOSAudioManager &MacOSAudioManager::shared()
{
    static SharedInstance<MacOSAudioManager> instance;
    return instance.get();
}

RecordingSettings MacOSAudioManager::recordingSettings() const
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

void MacOSAudioManager::checkAudioInputAvailability()
{
    const QList<QAudioDevice> microphones = m_listMicrophones();
    if (m_isAudioInputAvailable != !microphones.isEmpty()) {
        m_isAudioInputAvailable = !microphones.isEmpty();
        emit isAudioInputAvailableChanged();
    }
    // The selection follows the head of the list, and an empty list resets it to the null device.
    const QAudioDevice first = microphones.isEmpty() ? QAudioDevice() : microphones.first();
    if (m_selectedInputDevice != first) {
        m_selectedInputDevice = first;
        emit selectedInputDeviceChanged();
    }
}

} // namespace quorvel
