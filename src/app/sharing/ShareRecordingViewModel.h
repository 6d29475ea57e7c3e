#pragma once

#include "ShareContactListModel.h"

#include "app/recording/RecordingDetailPart.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

// The share sheet of the recording window (sharing/ShareRecordingSheet.qml):
// the signed-in user's contacts with their ticks, and sharing the
// recording's chat with the ticked ones through the window's chat-room
// service (the room, a copy of every message, the action items). Each
// opening reads the contacts again and starts with nothing ticked.
//
// A share that fails says why and leaves the sheet open with the ticks, to
// try again; only a share that was stored whole ends with `shared`. One
// share runs at a time. Main thread only.
class ShareRecordingViewModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ShareContactListModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY canShareChanged)
public:
    // Choosing the contacts; the share running; the last share failed.
    enum class Phase { Choosing, Sharing, Failed };
    Q_ENUM(Phase)

    explicit ShareRecordingViewModel(QObject *parent = nullptr);

    ShareContactListModel *contacts() { return &m_contacts; }
    // The window has a chat room to share.
    bool hasChat() const;
    Phase phase() const { return m_phase; }
    QString failureMessage() const { return m_failureMessage; }
    bool canShare() const;

    // The sheet opened: nothing ticked, no failure, the contacts read again.
    Q_INVOKABLE void open();
    // A click on a contact's row; nothing changes while a share runs.
    Q_INVOKABLE void toggleSelection(const QString &uid);
    // Shares with the ticked contacts, when canShare.
    Q_INVOKABLE void share();

signals:
    void phaseChanged();
    void canShareChanged();
    // The share was stored: the sheet closes.
    void shared();

private:
    void restart() override;
    void setPhase(Phase phase, const QString &failureMessage = {});
    QCoro::Task<> shareWith(QStringList uids);

    ShareContactListModel m_contacts;
    Phase m_phase = Phase::Choosing;
    QString m_failureMessage;
};

} // namespace quorvel
