/*
 * Relays a RecordingManager to the recorder bar: the getters read the store on each call, and its
 * change signals are passed on as this object's own. The store comes from setManager or, when none
 * is set yet, from setServices. Without one the getters give idle values and the actions do
 * nothing.
 */
#include "RecorderBarModel.h"

#include "app/library/StopAndSave.h"
#include "app/shell/AppServices.h"

#include "models/DurationFormat.h"
#include "platform/system/Localization.h"
#include "services/RecordingManager.h"

namespace quorvel {

RecorderBarModel::RecorderBarModel(QObject *parent)
    : QObject(parent)
{
}

// A store that is already set stays, even when the services change later. The store is attached
// before servicesChanged goes out, so listeners already find it in place.
void RecorderBarModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services && !m_manager)
        setManager(&m_services->recordings());
    emit servicesChanged();
}

void RecorderBarModel::follow(RecordingManager *manager)
{
    // Drops all connections from the old store to this object; otherwise its changes would keep
    // making the view read again.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    connect(manager, &RecordingManager::isRecordingChanged, this, &RecorderBarModel::recordingStateChanged);
    connect(manager, &RecordingManager::isPausedChanged, this, &RecorderBarModel::recordingStateChanged);
    connect(manager, &RecordingManager::recordingDurationChanged, this, &RecorderBarModel::elapsedTextChanged);
    connect(manager, &RecordingManager::audioLevelsChanged, this, &RecorderBarModel::levelsChanged);
    connect(manager, &RecordingManager::startErrorChanged, this, &RecorderBarModel::startErrorChanged);
    // Shares startErrorChanged with the start error, since both properties name it as their
    // notifier.
    connect(manager, &RecordingManager::interruptionErrorChanged, this, &RecorderBarModel::startErrorChanged);
}

void RecorderBarModel::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    follow(manager);
    // Connecting reports only later changes, so the values the new store already holds are
    // announced here.
    emit recordingStateChanged();
    emit elapsedTextChanged();
    emit levelsChanged();
    emit startErrorChanged();
}

bool RecorderBarModel::isRecording()
{
    return m_manager && m_manager->isRecording();
}

bool RecorderBarModel::isPaused()
{
    return m_manager && m_manager->isPaused();
}

QString RecorderBarModel::elapsedText()
{
    return formatDuration(m_manager ? m_manager->recordingDuration() : 0);
}

QList<qreal> RecorderBarModel::levels()
{
    return m_manager ? m_manager->audioLevels() : QList<qreal>();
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
    return m_manager ? m_manager->startError() : QString();
}

QString RecorderBarModel::interruptionError()
{
    return m_manager ? m_manager->interruptionError() : QString();
}

void RecorderBarModel::record()
{
    if (m_manager)
        m_manager->startRecording();
}

void RecorderBarModel::togglePause()
{
    if (!m_manager)
        return;
    if (isPaused())
        m_manager->resumeRecording();
    else
        m_manager->pauseRecording();
}

void RecorderBarModel::discard()
{
    if (m_manager)
        m_manager->discardRecording();
}

void RecorderBarModel::stopAndSave()
{
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // arguments, and not the free function. Both store and services must be set, because the
    // notification centre comes from the services.
    if (m_manager && m_services)
        quorvel::stopAndSave(*m_manager, m_services->notifications());
}

} // namespace quorvel

#include "moc_RecorderBarModel.cpp"
