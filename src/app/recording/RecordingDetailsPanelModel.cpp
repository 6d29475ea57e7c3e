/*
 * Works out the texts and menus of the details panel on demand from the box, its work, the bound
 * chat room and the session's task manager. The getters keep no copies, so emitting `changed` is
 * enough to make QML read the current state again. restart moves the connections to the task
 * manager of the session now shown, whose groups and terms feed the names and menus. Filing under
 * a term goes the other way: a coroutine hands the write to the task manager and then emits
 * termAssigned.
 */
#include "RecordingDetailsPanelModel.h"

#include "models/DateStyles.h"

#include "models/ByteCountFormat.h"
#include "models/Edition.h"
#include "models/User.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"
#include "services/TaskManager.h"

#include <QFileInfo>

namespace quorvel {

namespace {

template<typename Entry>
QVariantList menuEntries(const QList<Entry> &entries, const QString &currentId)
{
    QVariantList list;
    for (const Entry &entry : entries) {
        // An entry without an id is left out, as a pick could not name it. With ids "a" and "b"
        // and the current id "b", both are listed and the second is checked.
        if (!entry.id)
            continue;
        list.append(QVariantMap{{QStringLiteral("id"), *entry.id},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("checked"), *entry.id == currentId}});
    }
    return list;
}

template<typename Entry>
QString nameOf(const QList<Entry> &entries, const std::optional<QString> &id)
{
    // Without this return, a missing id would equal the missing id of an entry that has none, and
    // that entry's name would be shown.
    if (!id)
        return {};
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return entry.name;
    }
    return {};
}

} // namespace

QString RecordingDetailsPanelModel::participantName(const QList<User> &profiles, const QString &uid)
{
    // A matching profile with an empty name is passed over and the search goes on, so a later
    // profile with the same uid and a name still counts.
    for (const User &profile : profiles) {
        if (profile.uid == uid && !profile.fullName.isEmpty())
            return profile.fullName;
    }
    return tr("Unknown participant");
}

RecordingDetailsPanelModel::RecordingDetailsPanelModel(QObject *parent)
    : RecordingDetailPart(parent)
{
}

TaskManager *RecordingDetailsPanelModel::taskManager() const
{
    return box() && box()->session() ? box()->session()->taskManager() : nullptr;
}

void RecordingDetailsPanelModel::restart()
{
    // Another item of the same session has the same manager and stops here; connecting again would
    // deliver each change twice.
    if (m_followed == taskManager())
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = taskManager();
    if (m_followed) {
        connect(m_followed, &TaskManager::tasksChanged, this, &RecordingDetailsPanelModel::changed);
        connect(m_followed, &TaskManager::termsChanged, this, &RecordingDetailsPanelModel::changed);
    }
    emit changed();
}

QString RecordingDetailsPanelModel::groupTitle()
{
    return groupNounSingular();
}

QString RecordingDetailsPanelModel::groupSymbol()
{
    return isLectureEdition() ? QStringLiteral("books.vertical") : QStringLiteral("folder");
}

QString RecordingDetailsPanelModel::currentGroupId() const
{
    if (!box() || !box()->source())
        return {};
    // The item's own group wins over the cloud record's: with "g1" here and "g2" there the result
    // is "g1". Only a missing value falls through, not an empty string.
    if (const std::optional<QString> own = box()->source()->taskId())
        return *own;
    const RecordingWork *model = box()->work();
    if (model && model->remoteRecording() && model->remoteRecording()->taskId)
        return *model->remoteRecording()->taskId;
    return {};
}

std::optional<QString> RecordingDetailsPanelModel::currentTermId() const
{
    if (!box() || !box()->source())
        return std::nullopt;
    const RecordingSource &source = *box()->source();
    if (const Recording *local = source.asLocal())
        return local->termId;
    if (const RemoteRecording *remote = source.asRemote())
        return remote->termId;
    // What is neither local nor remote is taken to be a document, so a new kind of source needs
    // its own branch above this dereference.
    return source.asDocument()->termId;
}

QString RecordingDetailsPanelModel::groupName() const
{
    const QString id = currentGroupId();
    return taskManager() && !id.isEmpty() ? nameOf(taskManager()->tasks(), std::optional<QString>(id)) : QString();
}

QVariantList RecordingDetailsPanelModel::groups() const
{
    return taskManager() ? menuEntries(taskManager()->tasks(), currentGroupId()) : QVariantList();
}

bool RecordingDetailsPanelModel::hasTerms() const
{
    return taskManager() && !taskManager()->terms().isEmpty();
}

QString RecordingDetailsPanelModel::termName() const
{
    return taskManager() ? nameOf(taskManager()->terms(), currentTermId()) : QString();
}

QVariantList RecordingDetailsPanelModel::terms() const
{
    // No term becomes an empty current id, which checks no entry whose id has text.
    return taskManager() ? menuEntries(taskManager()->terms(), currentTermId().value_or(QString())) : QVariantList();
}

QStringList RecordingDetailsPanelModel::sharedWithNames() const
{
    QStringList names;
    const ChatRoomService *service = box() && box()->work() ? box()->work()->chatRoomService() : nullptr;
    if (!service || !service->chatRoom())
        return names;
    const QString own = box()->session() ? box()->session()->uid() : QString();
    const std::optional<QString> assistant = User::aiAssistant().uid;
    // The room's own list: a participant whose profile cannot be read (or
    // has not arrived yet) still has the recording.
    for (const QString &uid : service->chatRoom()->participantIds) {
        // Without a session `own` is empty and is not compared, so an empty participant id is not
        // mistaken for the user. With the user "u1", a room of "u1", "u2" and the assistant lists
        // only "u2".
        if ((!own.isEmpty() && uid == own) || uid == assistant)
            continue;
        names.append(participantName(service->participants(), uid));
    }
    return names;
}

QString RecordingDetailsPanelModel::sharedWithText() const
{
    return sharedWithNames().join(QStringLiteral(", "));
}

bool RecordingDetailsPanelModel::hasChat() const
{
    return box() && box()->work() && box()->work()->chatRoomService();
}

QString RecordingDetailsPanelModel::audioText() const
{
    if (!box() || box()->isDocument())
        return {};
    // While the box has no work, the text is also "On another device".
    return box()->work() && box()->work()->hasLocalRecording() ? tr("On this computer") : tr("On another device");
}

QString RecordingDetailsPanelModel::fileSizeText() const
{
    const RecordingWork *model = box() ? box()->work() : nullptr;
    if (!model)
        return {};
    qint64 size = 0;
    // A cloud size that is present decides, even when it is 0: the local file is then not measured
    // and the text is empty. QFileInfo gives 0 for a file that does not exist, which also ends as
    // an empty text.
    if (model->remoteRecording() && model->remoteRecording()->fileSize)
        size = *model->remoteRecording()->fileSize;
    else if (model->audioURL().isLocalFile())
        size = QFileInfo(model->audioURL().toLocalFile()).size();
    return size > 0 ? formatByteCount(size) : QString();
}

QString RecordingDetailsPanelModel::dateTitle() const
{
    return box() && box()->isDocument() ? tr("Imported") : tr("Recorded");
}

QString RecordingDetailsPanelModel::recordedText() const
{
    return box() && box()->source() ? longDateText(box()->source()->date()) : QString();
}

int RecordingDetailsPanelModel::analysisCount() const
{
    const ChatRoomService *service = box() && box()->work() ? box()->work()->chatRoomService() : nullptr;
    if (!service)
        return 0;
    int count = 0;
    for (const Message &message : service->messages()) {
        // One transcription among four messages gives a count of 3.
        if (message.analysisType != AnalysisType::transcription)
            ++count;
    }
    return count;
}

void RecordingDetailsPanelModel::assignTerm(const QString &termId)
{
    detached(fileUnderTerm(termId.isEmpty() ? std::nullopt : std::optional<QString>(termId)),
             QStringLiteral("Filing a recording under a term"));
}

QCoro::Task<> RecordingDetailsPanelModel::fileUnderTerm(std::optional<QString> termId)
{
    // The panel may be destroyed while the filing is awaited, so after the co_await members are
    // reached only once this pointer has been checked.
    QPointer<RecordingDetailsPanelModel> self(this);
    TaskManager *groups = taskManager();
    const RecordingWork *model = box() ? box()->work() : nullptr;
    // Nothing is written here, and termAssigned is not emitted either.
    if (!groups || !model)
        co_return;
    // Read before the co_await, so the group filed is the one current at the pick. No group is
    // passed as a missing value, but no term as an empty string: picking "None" in group "g1"
    // sends "g1" and "".
    const QString group = currentGroupId();
    const std::optional<QString> groupId = group.isEmpty() ? std::nullopt : std::optional<QString>(group);
    // The filing writes an empty term as "no term": the field is cleared,
    // never stored as "".
    const std::optional<QString> term = termId.value_or(QString());
    try {
        // The cloud record comes first; the local recording is filed only when the work has no
        // cloud record.
        if (model->remoteRecording()) {
            auto filing = groups->assignChatRoom(*model->remoteRecording(), groupId, term);
            co_await filing;
        } else if (model->recording()) {
            auto filing = groups->assignRecording(*model->recording(), groupId, term);
            co_await filing;
        }
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("❌ Error filing a recording under a term: ") + error.description());
    }
    // Reached after a stored filing, after a logged AppError, and when the work has neither
    // record. Any other exception leaves the coroutine before this signal.
    if (self)
        emit termAssigned();
}

} // namespace quorvel

#include "moc_RecordingDetailsPanelModel.cpp"
