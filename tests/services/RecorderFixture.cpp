/*
 * Gives each test a fresh Recorder driven by a script and collects, through a signal, the records
 * it announces as saved.
 */
#include "RecorderFixture.h"

namespace quorvel::test {

void RecorderFixture::SetUp()
{
    RecordingFolderFixture::SetUp();
    createFolder();
    m_script = std::make_shared<RecorderScript>();
    m_recorder = std::make_unique<Recorder>(ScriptedAudioRecorder::factory(m_script));
    QObject::connect(m_recorder.get(), &Recorder::recordingSaved,
                     [this](const Recording &record) { m_saved.append(record); });
}

void RecorderFixture::TearDown()
{
    // The recorder goes first, then settle() lets pending work end before the base fixture tears
    // down.
    m_recorder.reset();
    settle();
    RecordingFolderFixture::TearDown();
}

RecorderFixture::StopOutcome RecorderFixture::stopAndWait()
{
    return RecordingFolderFixture::stopAndWait(*m_recorder, [this] { return m_saved; });
}

} // namespace quorvel::test
