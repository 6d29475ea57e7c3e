#pragma once

#include "QmlViewFixture.h"

#include "app/library/LibraryViewModel.h"
#include "app/recording/RecordingDetailBox.h"
#include "models/Message.h"
#include "services/AccountSession.h"
#include "transcription/TranscriptOrigin.h"

#include <QStringList>

#include <optional>

namespace quorvel::test {

// A signed-in account, local recordings in the fixture's recordings store,
// and chat rooms written straight into the store, for the recording
// window's state and views.
class RecordingWindowFixture : public QmlViewFixture
{
protected:
    void SetUp() override;

    // The library window, active, on the fixture's recordings; none (and a
    // failure with the view's warnings) when it cannot be made.
    LibraryViewModel *loadLibrary();
    // Signs up "Ada" and waits for her session.
    AccountSession *signIn();
    // A one-second recording `id`.m4a in the recordings folder, listed.
    void addRecording(const QString &id);
    // The room of recording `recordingId` with the user, the assistant and
    // `others` as participants.
    QString addRoom(const QString &recordingId, std::optional<QString> title, std::optional<QString> summary,
                    const QStringList &others = {});
    // A message copy of the user's; a transcript answers the user's request,
    // and this computer may remember the model that made it.
    void addMessage(const QString &chatId, const QString &id, const QString &text, std::optional<AnalysisType> type,
                    const std::optional<TranscriptOrigin> &origin = std::nullopt);
    // A profile other users can be shown by.
    void addUser(const QString &uid, const QString &name);
    // Shows the box (binds the room, hands the audio to the player) and
    // lets the room's listeners deliver.
    void appear(RecordingDetailBox &box);
    // Lets the store deliver and the message debounce pass.
    void deliver();
    // Once the windows are gone: ends every wait they began on the clock, so
    // that the coroutines waiting find them gone and finish.
    void letWaitsEnd();

    AccountSession *m_session = nullptr;
    QString m_uid;
};

} // namespace quorvel::test
