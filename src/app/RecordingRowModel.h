#pragma once

#include "models/JobTask.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"
#include "services/AccountSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

// The state of one row of the library list (qml/RecordingRow.qml): the
// item's title and duration, its summary when one is known, its date, where
// it lives (this machine, a document) and its group. It keeps nothing of its
// own beyond the item: every text is read afresh from the item, the cloud
// copies, and the summary store and group store of the session it is handed,
// and `changed` fires when any of them changes.
//
// Showing an item with a new id starts the row's one task: fetching the
// item's summary into the session's store when nothing in memory knows it.
class RecordingRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY changed)
    Q_PROPERTY(bool isDocument READ isDocument NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(QString groupSymbol READ groupSymbol CONSTANT)
    Q_PROPERTY(QString rowIdentity READ rowIdentity NOTIFY changed)
public:
    explicit RecordingRowModel(QObject *parent = nullptr);

    AccountSession *session() const { return m_session; }
    // The signed-in account's session: its summaries and groups.
    void setSession(AccountSession *session);

    const std::optional<RecordingSource> &source() const { return m_source; }
    void setSource(const RecordingSource &source);
    // The cloud copies the recordings store knows; none until given.
    void setRemoteRecordings(RemoteRecordingLookup remotes);

    QString title() const;
    // The length through formatDuration; a document shows "0:00".
    QString durationText() const;
    // The known summary; empty when there is none, and the line is hidden.
    QString summary() const;
    QString dateText() const;
    bool isLocal() const;
    bool isDocument() const;
    // The item's group's name; empty when it has none.
    QString groupName() const;
    // "books.vertical" in the lecture edition, else "folder".
    QString groupSymbol() const;
    // The list's identity of the row: the id and "-s" or "-n".
    QString rowIdentity() const;

    // The name of the first group in `tasks` whose id equals the item's
    // group id (its own taskId, else its cloud copy's); groups without an id
    // never match.
    static std::optional<QString> groupName(const RecordingSource &source, const RemoteRecordingLookup &remotes,
                                            const QList<JobTask> &tasks);

signals:
    void changed();

private:
    void startSummaryFetch();
    // The session's fetched summaries; none without a session.
    const QHash<QString, QString> &fetchedSummaries() const;

    std::optional<RecordingSource> m_source;
    RemoteRecordingLookup m_remotes;
    QPointer<AccountSession> m_session;
};

} // namespace quorvel
