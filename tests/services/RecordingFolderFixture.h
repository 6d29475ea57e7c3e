#pragma once

#include "models/Recording.h"
#include "support/RunTask.h"
#include "support/ScopedUmask.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::test {

// Temporary folders with a manual clock, with helpers to put files in the
// recordings folder and see what is left. The folder is made by whatever
// the test creates, or by createFolder().
class RecordingFolderFixture : public TestEnvironment
{
protected:
    static void createFolder();
    QString recordingsFolder() const;
    QString pathInFolder(const QString &name) const;
    void writeFile(const QString &name, const QByteArray &content) const;
    QByteArray contents(const QString &name) const;
    QStringList folderContents() const;
    // The permission bits of a file or folder, e.g. 0600.
    static int modeOf(const QString &path);

    // Lets queued events and finished background work run.
    static void settle();

    struct StopOutcome
    {
        int completions = 0;
        bool calledBeforeReturn = false;
        std::optional<Recording> record;
        // `listed()` when the completion ran.
        QList<Recording> recordingsAtCompletion;
    };

    // Stops `target`'s recording and lets the save task run to its end.
    template<typename Target, typename Listed>
    static StopOutcome stopAndWait(Target &target, Listed listed)
    {
        auto outcome = std::make_shared<StopOutcome>();
        auto returned = std::make_shared<bool>(false);
        target.stopRecording([outcome, returned, listed](const std::optional<Recording> &record) {
            ++outcome->completions;
            outcome->calledBeforeReturn = !*returned;
            outcome->record = record;
            outcome->recordingsAtCompletion = listed();
        });
        *returned = true;
        processEventsUntil([&] { return outcome->completions > 0; });
        settle();
        return *outcome;
    }
};

} // namespace quorvel::test
