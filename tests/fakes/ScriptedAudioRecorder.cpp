/*
 * Plays a recorder from a script that the test and its recorders share: the script supplies
 * errors, powers and the fate of the file, and collects the calls made. The whole tone is on disk
 * once the constructor returns, so record() and pause() change only counters and flags, and stop()
 * decides what is left of the file.
 */
#include "ScriptedAudioRecorder.h"

#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel::test {

void RecorderScript::fail(const QString &reason)
{
    // Cleared first, so a handler that asks isRecording() already gets false.
    recording = false;
    failureHandler(reason);
}

ScriptedAudioRecorder::ScriptedAudioRecorder(QString filePath, std::shared_ptr<RecorderScript> script)
    : m_filePath(std::move(filePath))
    , m_script(std::move(script))
{
    // Both checks come before the file is written and counted, so a failed creation leaves no
    // trace in `created` or `filePaths`.
    if (m_script->creationError)
        throw AppError(QStringLiteral("AudioRecorder"), -1, *m_script->creationError);
    if (!QFileInfo(QFileInfo(m_filePath).path()).isDir())
        throw AppError(QStringLiteral("AudioRecorder"), -1,
                       QStringLiteral("Cannot create %1").arg(QFileInfo(m_filePath).fileName()));
    writeSineWav(m_filePath, 8000, 1, m_script->fileSeconds);
    ++m_script->created;
    m_script->filePaths.append(m_filePath);
}

AudioRecorderFactory ScriptedAudioRecorder::factory(std::shared_ptr<RecorderScript> script)
{
    // The lambda holds its own reference to the script, and the requested settings are ignored.
    return [script](const QString &filePath, const RecordingSettings &) -> std::unique_ptr<AudioRecorder> {
        return std::make_unique<ScriptedAudioRecorder>(filePath, script);
    };
}

bool ScriptedAudioRecorder::record()
{
    // Counted before the check, so refused attempts show up too. A stopped recorder can't be
    // started again.
    ++m_script->recordCalls;
    if (m_script->recordError || m_stopped)
        return false;
    m_script->recording = true;
    return true;
}

void ScriptedAudioRecorder::pause()
{
    ++m_script->pauseCalls;
    m_script->recording = false;
}

void ScriptedAudioRecorder::stop()
{
    ++m_script->stopCalls;
    // A repeated stop is counted but doesn't touch the file again.
    if (m_stopped)
        return;
    m_stopped = true;
    m_script->recording = false;
    switch (m_script->fileAtStop) {
    case RecorderScript::FileAtStop::Kept:
        break;
    case RecorderScript::FileAtStop::Emptied:
        QFile(m_filePath).resize(0);
        break;
    case RecorderScript::FileAtStop::Removed:
        QFile::remove(m_filePath);
        break;
    }
}

void ScriptedAudioRecorder::updateMeters()
{
    // With powers -20 and -5 queued, three updates read -20, -5 and then -160.
    if (m_script->powers.empty()) {
        m_power = -160.0f;
        return;
    }
    m_power = m_script->powers.front();
    m_script->powers.pop_front();
}

float ScriptedAudioRecorder::averagePower(int channel) const
{
    return channel == 0 ? m_power : -160.0f;
}

qint64 ScriptedAudioRecorder::completeFileSize() const
{
    return QFileInfo(m_filePath).size();
}

QString ScriptedAudioRecorder::errorString() const
{
    return m_script->recordError.value_or(QString());
}

} // namespace quorvel::test
