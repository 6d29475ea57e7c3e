/*
 * Backs a recorder bar by passing reads and commands to a RecordingManager, the shared one unless
 * setManager() names another. follow() only moves the connections, while setManager() also
 * announces that everything shown may have changed. Errors from starting and from an interruption
 * are separate texts but share one change signal.
 */
#include "RecorderBarModel.h"

#include "models/DurationFormat.h"
#include "models/NotificationNames.h"
#include "platform/system/Localization.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

namespace quorvel {

RecorderBarModel::RecorderBarModel(QObject *parent)
    : QObject(parent)
{
}

RecordingManager &RecorderBarModel::manager()
{
    // This uses follow() and not setManager(), because getters come through here: a change signal
    // sent while QML evaluates a binding on that getter would make the binding trigger itself.
    if (!m_manager)
        follow(&RecordingManager::shared());
    return *m_manager;
}

void RecorderBarModel::follow(RecordingManager *manager)
{
    // Connections add up, so the old manager's are cut before the new one's are made.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    connect(manager, &RecordingManager::isRecordingChanged, this, &RecorderBarModel::recordingStateChanged);
    connect(manager, &RecordingManager::isPausedChanged, this, &RecorderBarModel::recordingStateChanged);
    connect(manager, &RecordingManager::recordingDurationChanged, this, &RecorderBarModel::elapsedTextChanged);
    connect(manager, &RecordingManager::audioLevelsChanged, this, &RecorderBarModel::levelsChanged);
    connect(manager, &RecordingManager::startErrorChanged, this, &RecorderBarModel::startErrorChanged);
    // An interruption error arrives as startErrorChanged, so a listener has to read
    // interruptionError() on that signal too.
    connect(manager, &RecordingManager::interruptionErrorChanged, this, &RecorderBarModel::startErrorChanged);
}

void RecorderBarModel::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    follow(manager);
    // Bindings may still show the previous manager's values, so each group is announced for a
    // fresh read.
    emit recordingStateChanged();
    emit elapsedTextChanged();
    emit levelsChanged();
    emit startErrorChanged();
}

bool RecorderBarModel::isRecording()
{
    return manager().isRecording();
}

bool RecorderBarModel::isPaused()
{
    return manager().isPaused();
}

QString RecorderBarModel::elapsedText()
{
    return formatDuration(manager().recordingDuration());
}

QList<qreal> RecorderBarModel::levels()
{
    return manager().audioLevels();
}

QString RecorderBarModel::pauseSymbol()
{
    return isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString RecorderBarModel::pauseToolTip()
{
    return isPaused() ? localized(QStringLiteral("Resume")) : localized(QStringLiteral("Pause"));
}

QString RecorderBarModel::startError()
{
    return manager().startError();
}

QString RecorderBarModel::interruptionError()
{
    return manager().interruptionError();
}

void RecorderBarModel::record()
{
    manager().startRecording();
}

void RecorderBarModel::togglePause()
{
    if (isPaused())
        manager().resumeRecording();
    else
        manager().pauseRecording();
}

void RecorderBarModel::discard()
{
    manager().discardRecording();
}

void RecorderBarModel::stopAndSave()
{
    // Runs without looking at the result, so the refresh is posted with or without a saved
    // recording. Nothing of this object is captured, so it may be gone by then.
    manager().stopRecording([](const std::optional<Recording> &) {
        NotificationCenter::shared().post(NotificationNames::refreshLibrary);
    });
}

} // namespace quorvel

#include "moc_RecorderBarModel.cpp"
