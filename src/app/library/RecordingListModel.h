#pragma once

#include "app/components/SteppedListModel.h"

#include "models/JobTask.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"
#include "services/AccountSession.h"

#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

class RecordingManager;

// One shown row of the library list (RecordingRow.qml): the item's title
// and duration, its summary when one is known, its date, where it lives
// (this machine, a document) and its group.
struct RecordingListRow
{
    RecordingSource source;
    QString title;
    QString durationText;
    QString summary;
    QString dateText;
    bool isLocal = false;
    bool isDocument = false;
    QString groupName;
    QString rowIdentity;

    QString id() const { return source.id(); }
    QVariant value(int role) const;
};

// The library list (the merged library of the recordings store) as a list
// model, one row per item, with every value a library row shows as a role:
// a row's view reads its roles and nothing else. Every change
// of the store's lists, of the shared summaries or of the groups is applied
// row by row: rows that left are removed, rows that came are inserted, rows
// that moved are moved and rows whose shown values changed report
// dataChanged for those roles, all matched by item id; a view keeps its
// scroll position and selection. Never a reset for an ordinary change. It
// shows the store it is given (setManager). The summaries and group names come from the signed-in account's session.
class RecordingListModel : public SteppedListModel<RecordingListRow>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
public:
    enum Role {
        RecordingIdRole = Qt::UserRole + 1,
        TitleRole,
        DurationTextRole,
        SummaryRole,
        DateTextRole,
        IsLocalRole,
        IsDocumentRole,
        GroupNameRole,
        GroupSymbolRole, // "books.vertical" in the lecture edition, else "folder"
        RowIdentityRole, // the id and "-s" or "-n": whether a summary is known
    };
    Q_ENUM(Role)

    explicit RecordingListModel(QObject *parent = nullptr);

    AccountSession *session() const { return m_session; }
    // The account whose summaries and groups the rows show; none shows
    // neither.
    void setSession(AccountSession *session);

    // The store whose library the list shows, followed from now on.
    void setManager(RecordingManager *manager);
    // Shows `items` with their cloud copies in `remotes`; the followed store
    // calls it on every change of its lists.
    void setItems(const QList<RecordingSource> &items, const RemoteRecordingLookup &remotes);

    const RecordingSource &itemAt(int row) const { return rows().at(row).source; }

    QHash<int, QByteArray> roleNames() const override;

    // Fetches the row's summary into the shared summary store when nothing
    // in memory knows it (once per recording id and run); a row's view calls
    // it when it is shown, so only rows someone sees ask.
    Q_INVOKABLE void fetchSummary(int row);

    // The name of the first group in `tasks` whose id equals the item's
    // group id (its own taskId, else its cloud copy's); groups without an id
    // never match.
    static std::optional<QString> groupName(const RecordingSource &source, const RemoteRecordingLookup &remotes,
                                            const QList<JobTask> &tasks);

signals:
    void sessionChanged();

private:
    void refresh();
    RecordingListRow rowFor(const RecordingSource &item) const;

    QPointer<RecordingManager> m_manager;
    QPointer<AccountSession> m_session;
    QList<RecordingSource> m_items;
    RemoteRecordingLookup m_remotes;
};

} // namespace quorvel
