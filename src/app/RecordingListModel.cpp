/*
 * Presents the library as a flat list model with ready-made display values for each row. Items and
 * cloud copies come from the recordings store through setItems; summaries and group names come
 * from the session. A change in any of these ends in refresh, which builds a complete new set of
 * rows from the stored inputs. applyRows then compares that set with the shown one and reports
 * single removals, moves, insertions and value changes, not a model reset, so a view can keep its
 * delegates and scroll position.
 */
#include "RecordingListModel.h"

#include "RecordingRowModel.h"
#include "SessionLibraryFollow.h"

#include "models/DurationFormat.h"
#include "models/LibraryDateFormat.h"
#include "platform/system/Detached.h"
#include "services/AccountSession.h"
#include "services/RecordingManager.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"

#include <QSet>

namespace quorvel {

namespace {

// changedRoles walks all numbers from the first role to the last, so the roles must stay
// contiguous between these two. A role added outside the range would be readable but its changes
// would never be announced.
constexpr int firstRole = RecordingListModel::RecordingIdRole;
constexpr int lastRole = RecordingListModel::RowIdentityRole;

} // namespace

RecordingListModel::RecordingListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void RecordingListModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    // Needs both the old and the new session, so it runs before m_session is overwritten.
    followSessionLibrary(m_session, session, this, &RecordingListModel::refresh);
    m_session = session;
    // The rows are rebuilt before the signal, so a slot on sessionChanged already finds the
    // summaries and groups of the new session.
    refresh();
    emit sessionChanged();
}

void RecordingListModel::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    // Cuts all connections from the old manager to this model. The handler below reads m_manager
    // when it runs, so a connection left behind would use a null pointer after
    // setManager(nullptr).
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (!manager) {
        setItems({}, {});
        return;
    }
    // Reads the items and the cloud copies together on either signal, so that a row is not built
    // from a new item list and an outdated lookup.
    const auto follow = [this] {
        setItems(m_manager->recordingSources(),
                 RemoteRecordingLookup(m_manager->remoteRecordingsCache(), m_manager->remoteRecordings()));
    };
    // A cloud copy that changes alone can change a row's title or group.
    connect(manager, &RecordingManager::recordingSourcesChanged, this, follow);
    connect(manager, &RecordingManager::remoteRecordingsChanged, this, follow);
    // The signals report later changes only; this call fills the list with what the manager
    // already holds.
    follow();
}

// Runs once QML has set the initial properties, so a manager given there is kept and the shared
// one is only the fallback.
void RecordingListModel::componentComplete()
{
    if (!m_manager)
        setManager(&RecordingManager::shared());
}

void RecordingListModel::setItems(const QList<RecordingSource> &items, const RemoteRecordingLookup &remotes)
{
    m_items = items;
    m_remotes = remotes;
    refresh();
}

void RecordingListModel::refresh()
{
    QList<Row> rows;
    rows.reserve(m_items.size());
    for (const RecordingSource &item : m_items)
        rows.append(rowFor(item));
    applyRows(std::move(rows));
}

RecordingListModel::Row RecordingListModel::rowFor(const RecordingSource &item) const
{
    // A static empty hash gives the reference below something that outlives the statement when
    // there is no session. Without a session, a summary can still come from the item or its cloud
    // copy, but the group name stays empty.
    static const QHash<QString, QString> noSummaries;
    const QHash<QString, QString> &summaries = m_session ? m_session->summaryStore()->summaries() : noSummaries;
    const std::optional<QString> groupName =
        m_session ? RecordingRowModel::groupName(item, m_remotes, m_session->taskManager()->tasks()) : std::nullopt;
    return Row{item,
               item.displayTitle(m_remotes),
               formatDuration(item.recordingInfo().duration),
               item.summaryText(m_remotes, summaries).value_or(QString()),
               formatLibraryDate(item.date()),
               item.kind() == RecordingSource::Kind::local,
               item.kind() == RecordingSource::Kind::document,
               groupName.value_or(QString()),
               item.id() + item.rowIdentitySuffix(m_remotes, summaries)};
}

// Turns the shown rows into `rows` one step at a time: first the rows whose
// id is gone are removed (in runs, from the end), then the new list is
// walked in order, moving each kept row up to its place, inserting each new
// one, and updating the values of both.
void RecordingListModel::applyRows(QList<Row> rows)
{
    QSet<QString> wanted;
    for (const Row &row : rows)
        wanted.insert(row.id());
    // Going from the end keeps the indexes of the rows still to be visited valid. With A B C D
    // shown and D A E wanted, C starts a run that reaches back to B, rows 1 to 2 go in one step,
    // and A D remain.
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        if (wanted.contains(m_rows[last].id()))
            continue;
        int first = last;
        while (first > 0 && !wanted.contains(m_rows[first - 1].id()))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        // The loop's own decrement then continues with the row before the removed run.
        last = first;
    }
    for (int target = 0; target < rows.size(); ++target) {
        int found = -1;
        // Rows before target are already in their final place, so the search starts at target. In
        // the example, D is found at 1 and moved to 0, A is then found at 1 and stays, and E is
        // not found and is inserted at 2.
        for (int candidate = target; candidate < m_rows.size() && found < 0; ++candidate) {
            if (m_rows[candidate].id() == rows[target].id())
                found = candidate;
        }
        if (found < 0) {
            beginInsertRows({}, target, target);
            m_rows.insert(target, std::move(rows[target]));
            endInsertRows();
            continue;
        }
        if (found != target) {
            // found is greater than target here, so the row moves up and target is a valid
            // destination as it stands; Qt counts the destination of a downward move differently.
            // The begin and end calls must enclose the change to m_rows, or attached views lose
            // track of their rows.
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        updateRow(target, std::move(rows[target]));
    }
}

void RecordingListModel::updateRow(int row, Row values)
{
    // Must be worked out before the assignment below replaces the old values.
    const QList<int> roles = changedRoles(m_rows[row], values);
    // The item itself is always the newest: its fields beyond the shown
    // values (its file, its chat) may have changed too.
    m_rows[row] = std::move(values);
    if (!roles.isEmpty())
        emit dataChanged(index(row), index(row), roles);
}

// Compares the two rows by the value each role returns, so a view rereads only what differs: if
// just the date text changed, the result is DateTextRole alone. Equal rows give an empty list, and
// updateRow then emits nothing.
QList<int> RecordingListModel::changedRoles(const Row &before, const Row &after)
{
    QList<int> roles;
    for (int role = firstRole; role <= lastRole; ++role) {
        if (before.value(role) != after.value(role))
            roles.append(role);
    }
    return roles;
}

QVariant RecordingListModel::Row::value(int role) const
{
    switch (role) {
    case RecordingIdRole:
        return id();
    case TitleRole:
    case Qt::DisplayRole:
        return title;
    case DurationTextRole:
        return durationText;
    case SummaryRole:
        return summary;
    case DateTextRole:
        return dateText;
    case IsLocalRole:
        return isLocal;
    case IsDocumentRole:
        return isDocument;
    case GroupNameRole:
        return groupName;
    case RowIdentityRole:
        return rowIdentity;
    default:
        return {};
    }
}

int RecordingListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const
{
    // Refuses indexes that are invalid, out of range, from another model or below a parent, so the
    // access to m_rows stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_rows[index.row()].value(role);
}

QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    // QML delegates use these names, so renaming one breaks the delegates that read it.
    return {
        {RecordingIdRole, "recordingId"}, {TitleRole, "title"},
        {DurationTextRole, "durationText"}, {SummaryRole, "summary"},
        {DateTextRole, "dateText"}, {IsLocalRole, "isLocal"},
        {IsDocumentRole, "isDocument"}, {GroupNameRole, "groupName"},
        {RowIdentityRole, "rowIdentity"},
    };
}

// Ignores a row outside the list and does nothing without a session. The result is not written to
// the row here; it appears when refresh next reads the summary store.
void RecordingListModel::fetchSummary(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_session)
        return;
    detached(m_session->summaryStore()->fetchSummary(m_rows[row].source, m_remotes), QStringLiteral("Fetching a summary"));
}

} // namespace quorvel
