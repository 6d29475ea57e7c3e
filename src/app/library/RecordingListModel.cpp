/*
 * Turns recording sources into the display rows of a list. Items and cloud copies come in through
 * setItems, called directly or by the store that setManager follows, while the session supplies
 * summaries and group names. Each of these paths ends in refresh, which builds all rows anew from
 * the kept inputs and hands them to applyRows.
 */
#include "RecordingListModel.h"

#include "app/library/SessionLibraryFollow.h"

#include "models/DurationFormat.h"
#include "models/Edition.h"
#include "models/LibraryDateFormat.h"
#include "platform/system/Detached.h"
#include "services/AccountSession.h"
#include "services/RecordingManager.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"

namespace quorvel {

RecordingListModel::RecordingListModel(QObject *parent)
    : SteppedListModel(RecordingIdRole, RowIdentityRole, parent)
{
}

void RecordingListModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    // Runs while m_session still holds the old session, so the helper receives both the old and
    // the new one.
    followSessionLibrary(m_session, session, this, &RecordingListModel::refresh);
    m_session = session;
    refresh();
    emit sessionChanged();
}

void RecordingListModel::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (!manager) {
        // Without a store the rows are emptied, so none of the old store's recordings stay on
        // show.
        setItems({}, {});
        return;
    }
    // Reads m_manager when it runs, not the parameter, so the member must be assigned before the
    // first call.
    const auto follow = [this] {
        setItems(m_manager->recordingSources(),
                 RemoteRecordingLookup(m_manager->remoteRecordingsCache(), m_manager->remoteRecordings()));
    };
    // A cloud copy that changes alone can change a row's title or group.
    connect(manager, &RecordingManager::recordingSourcesChanged, this, follow);
    connect(manager, &RecordingManager::remoteRecordingsChanged, this, follow);
    // The signals tell only of later changes; this call fills the list with what the store already
    // has.
    follow();
}

void RecordingListModel::setItems(const QList<RecordingSource> &items, const RemoteRecordingLookup &remotes)
{
    // Both inputs are kept so that a session change can rebuild the rows without asking for them
    // again.
    m_items = items;
    m_remotes = remotes;
    refresh();
}

void RecordingListModel::refresh()
{
    QList<RecordingListRow> rows;
    rows.reserve(m_items.size());
    for (const RecordingSource &item : m_items)
        rows.append(rowFor(item));
    applyRows(std::move(rows));
}

// Works without a session too: the summaries then come from noSummaries and the group name stays
// empty.
RecordingListRow RecordingListModel::rowFor(const RecordingSource &item) const
{
    const QHash<QString, QString> &summaries =
        m_session ? m_session->summaryStore()->summaries() : SummaryStore::noSummaries();
    const std::optional<QString> group =
        m_session ? groupName(item, m_remotes, m_session->taskManager()->tasks()) : std::nullopt;
    // The values follow the field order of RecordingListRow, so a field added or moved there must
    // be matched here. The last one joins the id and a suffix drawn from cloud copies and
    // summaries: id "r1" with suffix "x" gives "r1x", and a new suffix gives the same recording a
    // new row identity.
    return RecordingListRow{item,
                            item.displayTitle(m_remotes),
                            formatDuration(item.recordingInfo().duration),
                            item.summaryText(m_remotes, summaries).value_or(QString()),
                            formatLibraryDate(item.date()),
                            item.kind() == RecordingSource::Kind::local,
                            item.isDocument(),
                            group.value_or(QString()),
                            item.id() + item.rowIdentitySuffix(m_remotes, summaries)};
}

QVariant RecordingListRow::value(int role) const
{
    switch (role) {
    case RecordingListModel::RecordingIdRole:
        return id();
    case RecordingListModel::TitleRole:
    case Qt::DisplayRole:
        return title;
    case RecordingListModel::DurationTextRole:
        return durationText;
    case RecordingListModel::SummaryRole:
        return summary;
    case RecordingListModel::DateTextRole:
        return dateText;
    case RecordingListModel::IsLocalRole:
        return isLocal;
    case RecordingListModel::IsDocumentRole:
        return isDocument;
    case RecordingListModel::GroupNameRole:
        return groupName;
    // Depends on the edition alone, so a row without a group returns a symbol as well; an empty
    // group name is what tells them apart.
    case RecordingListModel::GroupSymbolRole:
        return isLectureEdition() ? QStringLiteral("books.vertical") : QStringLiteral("folder");
    case RecordingListModel::RowIdentityRole:
        return rowIdentity;
    default:
        return {};
    }
}

// QML delegates bind to these names as text, so a renamed entry must be renamed there too. The
// base class's names are not merged in, which leaves Qt::DisplayRole without a name here.
QHash<int, QByteArray> RecordingListModel::roleNames() const
{
    return {
        {RecordingIdRole, "recordingId"}, {TitleRole, "title"},         {DurationTextRole, "durationText"},
        {SummaryRole, "summary"},         {DateTextRole, "dateText"},   {IsLocalRole, "isLocal"},
        {IsDocumentRole, "isDocument"},   {GroupNameRole, "groupName"}, {GroupSymbolRole, "groupSymbol"},
        {RowIdentityRole, "rowIdentity"},
    };
}

void RecordingListModel::fetchSummary(int row)
{
    // With three rows, 0 to 2 pass while -1 and 3 are ignored.
    if (row < 0 || row >= rows().size() || !m_session)
        return;
    detached(m_session->summaryStore()->fetchSummary(rows()[row].source, m_remotes),
             QStringLiteral("Fetching a summary"));
}

// Gives no value both for a source without a group and for a group id that no task carries. If two
// tasks share the id, the first in the list wins.
std::optional<QString> RecordingListModel::groupName(const RecordingSource &source,
                                                     const RemoteRecordingLookup &remotes, const QList<JobTask> &tasks)
{
    const std::optional<QString> groupId = source.groupId(remotes);
    if (!groupId)
        return std::nullopt;
    for (const JobTask &task : tasks) {
        if (task.id == groupId)
            return task.name;
    }
    return std::nullopt;
}

} // namespace quorvel

#include "moc_RecordingListModel.cpp"
