#pragma once

#include "fakes/ScriptedAudioRecorder.h"
#include "services/RecordingManager.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::test {

// A recording manager whose recorders follow a script, in temporary folders
// with a manual clock.
class RecordingManagerFixture : public TestEnvironment
{
protected:
    struct StopOutcome
    {
        int completions = 0;
        bool calledBeforeReturn = false;
        std::optional<Recording> record;
        QList<Recording> recordingsAtCompletion;
    };

    void SetUp() override;
    void TearDown() override;

    RecordingManager &manager() { return *m_manager; }
    RecorderScript &script() { return *m_script; }
    QString recordingsFolder() const;
    QString pathInFolder(const QString &name) const;
    void writeFile(const QString &name, const QByteArray &content) const;
    QStringList folderContents() const;

    // Stops the recording and lets the save task run to its end.
    StopOutcome stopAndWait();
    // Lets queued events and finished background work run.
    void settle();

private:
    std::shared_ptr<RecorderScript> m_script;
    std::unique_ptr<RecordingManager> m_manager;
};

} // namespace quorvel::test
