/*
 * Backs a recorder bar by passing its reads and commands on to a RecordingManager and relaying
 * that manager's signals as its own. Each read and command goes through manager(), which attaches
 * the shared manager on first use unless setManager() has set one; this is why the getters are not
 * const.
 */
#include "MacRecorderBar.h"

#include "models/DurationFormat.h"
#include "models/NotificationNames.h"
#include "platform/system/Localization.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

namespace quorvel {

MacRecorderBar::MacRecorderBar(QObject *parent)
    : QObject(parent)
{
}

RecordingManager &MacRecorderBar::manager()
{
    // Attaching late means that creating the bar does not yet touch the recording service.
    if (!m_manager)
        setManager(&RecordingManager::shared());
    return *m_manager;
}

void MacRecorderBar::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    // The old manager's signals must stop, or the bar would react to two managers.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    // The manager must not be null here, as it is connected without a test. Recording and paused
    // share one signal, so listeners read both again.
    connect(manager, &RecordingManager::isRecordingChanged, this, &MacRecorderBar::recordingStateChanged);
    connect(manager, &RecordingManager::isPausedChanged, this, &MacRecorderBar::recordingStateChanged);
    connect(manager, &RecordingManager::recordingDurationChanged, this, &MacRecorderBar::elapsedTextChanged);
    connect(manager, &RecordingManager::audioLevelsChanged, this, &MacRecorderBar::levelsChanged);
    connect(manager, &RecordingManager::startErrorChanged, this, &MacRecorderBar::startErrorChanged);
    emit recordingStateChanged();
    emit elapsedTextChanged();
    emit levelsChanged();
    emit startErrorChanged();
}

bool MacRecorderBar::isRecording()
{
    return manager().isRecording();
}

bool MacRecorderBar::isPaused()
{
    return manager().isPaused();
}

QString MacRecorderBar::elapsedText()
{
    return formatDuration(manager().recordingDuration());
}

QList<qreal> MacRecorderBar::levels()
{
    return manager().audioLevels();
}

QString MacRecorderBar::pauseSymbol()
{
    return isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString MacRecorderBar::pauseToolTip()
{
    return isPaused() ? localized(QStringLiteral("Resume")) : localized(QStringLiteral("Pause"));
}

QString MacRecorderBar::startError()
{
    return manager().startError();
}

void MacRecorderBar::record()
{
    manager().startRecording();
}

void MacRecorderBar::togglePause()
{
    if (isPaused())
        manager().resumeRecording();
    else
        manager().pauseRecording();
}

void MacRecorderBar::discard()
{
    manager().discardRecording();
}

void MacRecorderBar::stopAndSave()
{
    // The callback ignores its argument, so the library refresh is posted whether or not a
    // recording was saved. It captures nothing and therefore does not depend on the bar still
    // existing.
    manager().stopRecording([](const std::optional<Recording> &) {
        NotificationCenter::shared().post(NotificationNames::refreshLibrary);
    });
}

} // namespace quorvel
