#pragma once

#include "RecordingFolderFixture.h"
#include "fakes/ScriptedAudioRecorder.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

#include <memory>
#include <optional>

namespace quorvel::test {

// A recording manager whose recorders follow a script, in temporary folders
// with a manual clock.
class RecordingManagerFixture : public RecordingFolderFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingManager &manager() { return *m_manager; }
    RecorderScript &script() { return *m_script; }

    // Stops the recording and lets the save task run to its end.
    StopOutcome stopAndWait();

private:
    std::shared_ptr<RecorderScript> m_script;
    NotificationCenter m_notifications;
    std::unique_ptr<RecordingManager> m_manager;
};

} // namespace quorvel::test
