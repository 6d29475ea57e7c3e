/*
 * Works out the texts and flags of a single library row on demand from the stored item, the cloud
 * copies and the session. Each setter stores its input and then emits changed, which makes QML
 * read the properties again; changes in the session's library arrive through the same signal. A
 * summary fetch starts when the item's id or the session changes, whichever completes the pair.
 * The static groupName is also used by the list model, so both resolve groups alike.
 */
#include "RecordingRowModel.h"

#include "SessionLibraryFollow.h"

#include "models/DurationFormat.h"
#include "models/Edition.h"
#include "models/LibraryDateFormat.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"
#include "platform/system/Detached.h"

namespace quorvel {

RecordingRowModel::RecordingRowModel(QObject *parent)
    : QObject(parent)
{
}

void RecordingRowModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    // Takes the old session as well as the new one, so it must run before m_session is replaced.
    followSessionLibrary(m_session, session, this, &RecordingRowModel::changed);
    m_session = session;
    emit changed();
    // A new session has its own summary store, so the current item is fetched again. With no item
    // yet, setSource starts the fetch later.
    if (m_source)
        startSummaryFetch();
}

void RecordingRowModel::setSource(const RecordingSource &source)
{
    // Compared before m_source is overwritten. A newer copy of the same item updates the texts
    // without starting another fetch.
    const bool newId = !m_source || m_source->id() != source.id();
    m_source = source;
    emit changed();
    if (newId)
        startSummaryFetch();
}

void RecordingRowModel::setRemoteRecordings(RemoteRecordingLookup remotes)
{
    m_remotes = std::move(remotes);
    emit changed();
}

// Dereferences m_source, so it may be called only once an item is set, as both callers ensure.
// Without a session it does nothing, and setSession makes up for it later.
void RecordingRowModel::startSummaryFetch()
{
    if (m_session)
        detached(m_session->summaryStore()->fetchSummary(*m_source, m_remotes),
                 QStringLiteral("Fetching a library summary"));
}

const QHash<QString, QString> &RecordingRowModel::fetchedSummaries() const
{
    // The method returns a reference, so the empty result has to be an object that outlives the
    // call.
    static const QHash<QString, QString> none;
    return m_session ? m_session->summaryStore()->summaries() : none;
}

QString RecordingRowModel::title() const
{
    return m_source ? m_source->displayTitle(m_remotes) : QString();
}

QString RecordingRowModel::durationText() const
{
    return formatDuration(m_source ? m_source->recordingInfo().duration : 0);
}

QString RecordingRowModel::summary() const
{
    if (!m_source)
        return {};
    return m_source->summaryText(m_remotes, fetchedSummaries()).value_or(QString());
}

QString RecordingRowModel::dateText() const
{
    return m_source ? formatLibraryDate(m_source->date()) : QString();
}

bool RecordingRowModel::isLocal() const
{
    return m_source && m_source->kind() == RecordingSource::Kind::local;
}

bool RecordingRowModel::isDocument() const
{
    return m_source && m_source->kind() == RecordingSource::Kind::document;
}

// Needs the session as well as the item, because the item knows only its group's id while the
// names are in the session's task list.
QString RecordingRowModel::groupName() const
{
    if (!m_source || !m_session)
        return {};
    return groupName(*m_source, m_remotes, m_session->taskManager()->tasks()).value_or(QString());
}

QString RecordingRowModel::groupSymbol() const
{
    return isLectureEdition() ? QStringLiteral("books.vertical") : QStringLiteral("folder");
}

QString RecordingRowModel::rowIdentity() const
{
    if (!m_source)
        return {};
    // The suffix depends on the cloud copies and fetched summaries, so the identity can change
    // while the item's id stays the same.
    return m_source->id() + m_source->rowIdentitySuffix(m_remotes, fetchedSummaries());
}

std::optional<QString> RecordingRowModel::groupName(const RecordingSource &source, const RemoteRecordingLookup &remotes,
                                                  const QList<JobTask> &tasks)
{
    const std::optional<QString> groupId = source.groupId(remotes);
    if (!groupId)
        return std::nullopt;
    for (const JobTask &task : tasks) {
        if (task.id == groupId)
            return task.name;
    }
    // A group id that is not in the list gives the same result as no group at all, so the row
    // shows no name until a list containing it is available.
    return std::nullopt;
}

} // namespace quorvel

#include "moc_RecordingRowModel.cpp"
