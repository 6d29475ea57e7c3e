#pragma once

#include "ChatRoomTest.h"

#include "models/RemoteRecording.h"

#include <QStringList>

namespace quorvel::test {

// Chat rooms bound to recordings, as the library reads them.
class RecordingRoomsTest : public ChatRoomTest
{
protected:
    // A room of `owner` (and the AI) bound to `recordingId`, created at `second`.
    void putRecordingRoom(const QString &owner, const QString &chatId, const QString &recordingId, qint64 second,
                          store::Map fields = {});
    void unbindRecording(const QString &owner, const QString &chatId);
    // `owner` becomes a contact of each of `others` and adds them to their
    // room, as sharing does.
    void shareRoom(const QString &owner, const QString &chatId, const QStringList &others);
    int logged(const QString &text) const { return int(log.lines().filter(text).size()); }
    static QStringList idsOf(const QList<RemoteRecording> &recordings);
};

} // namespace quorvel::test
