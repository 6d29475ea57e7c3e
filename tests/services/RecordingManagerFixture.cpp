/*
 * Builds a recording manager around a recorder script shared with the test, on top of the folder
 * fixture.
 */
#include "RecordingManagerFixture.h"

namespace quorvel::test {

void RecordingManagerFixture::SetUp()
{
    RecordingFolderFixture::SetUp();
    m_script = std::make_shared<RecorderScript>();
    m_manager = std::make_unique<RecordingManager>(m_notifications, ScriptedAudioRecorder::factory(m_script));
}

void RecordingManagerFixture::TearDown()
{
    // The manager goes first, so that work it left behind ends in settle(), before the base is
    // torn down.
    m_manager.reset();
    settle();
    RecordingFolderFixture::TearDown();
}

RecordingManagerFixture::StopOutcome RecordingManagerFixture::stopAndWait()
{
    return RecordingFolderFixture::stopAndWait(*m_manager, [this] { return m_manager->recordings(); });
}

} // namespace quorvel::test
