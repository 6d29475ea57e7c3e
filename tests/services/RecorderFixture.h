#pragma once

#include "RecordingFolderFixture.h"
#include "fakes/ScriptedAudioRecorder.h"
#include "services/Recorder.h"

#include <memory>
#include <optional>

namespace quorvel::test {

// A recorder whose audio recorders follow a script, in temporary folders
// with a manual clock.
class RecorderFixture : public RecordingFolderFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    Recorder &recorder() { return *m_recorder; }
    RecorderScript &script() { return *m_script; }
    // Every record the recorder announced as saved, in order.
    const QList<Recording> &saved() const { return m_saved; }

    // Stops the recording and lets the save task run to its end; the list at
    // completion holds what the recorder announced as saved until then.
    StopOutcome stopAndWait();

private:
    std::shared_ptr<RecorderScript> m_script;
    std::unique_ptr<Recorder> m_recorder;
    QList<Recording> m_saved;
};

} // namespace quorvel::test
