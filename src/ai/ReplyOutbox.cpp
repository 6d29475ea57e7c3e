/*
 * Keeps assistant answers that could not reach the store in a JSON file and delivers them in the
 * background. The constructor loads the file and starts deliverAll; keep adds an answer, saves,
 * and starts it too if no run is active. Each pass hands copies of the entries to
 * writeWaitingReply and calls forget for those that are done, which rewrites the file. m_entries
 * is the working list and the file its mirror, so a change to the list is followed by save. The
 * outbox or the store may disappear during a wait, hence the QPointer checks.
 */
#include "ReplyOutbox.h"

#include "MessageFanOut.h"

#include "models/ChatRoom.h"
#include "models/JsonMapCoding.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/AppError.h"
#include "platform/system/Clock.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OwnerOnlyFiles.h"
#include "platform/system/WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace quorvel {

namespace {

const QString repliesKey = QStringLiteral("replies");
const QString chatIdKey = QStringLiteral("chatId");
const QString messageKey = QStringLiteral("message");

// The JSON coding turns dates into numbers; a message wants them back as
// timestamps.
std::optional<Message> outboxMessageFromJson(const QJsonObject &object)
{
    store::Map fields = JsonMapCoding::fromJson(object);
    // Only these two keys are turned back; a date under another key would stay a number.
    for (const QString &dateKey : {QStringLiteral("timestamp"), QStringLiteral("editedAt")}) {
        if (const std::optional<store::Timestamp> date = JsonMapCoding::dateFromJson(object.value(dateKey)))
            fields.insert_or_assign(dateKey, *date);
    }
    return Message::decodeOrLog(fields, object.value(QStringLiteral("id")).toString());
}

AppError storeGone()
{
    return store::StoreError::unavailable(QStringLiteral("The store is closed."));
}

// Writes one waiting answer; true when it waits no more (written now,
// found written, or its room gone). Works on copies, so it may outlive the
// outbox; the store is asked whether it is still there after each wait.
QCoro::Task<bool> writeWaitingReply(QPointer<store::DocumentStore> store, QString chatId, Message reply)
{
    // The user's id is part of the path checked below, so without a signed-in user the write fails
    // the same way as without a store.
    if (!store || !store->signedInUid())
        throw storeGone();
    const QString uid = *store->signedInUid();
    auto checking = store->getDocument(StorePaths::message(uid, chatId, reply.id));
    const store::DocumentSnapshot ownCopy = co_await std::move(checking);
    // The fan-out commits as one batch, so the user's own copy stands for all the others; writing
    // again would also raise messageCount a second time.
    if (ownCopy.exists())
        co_return true;
    if (!store)
        throw storeGone();
    // Read anew, so that the copies go to the room's present participants, not to those at the
    // time the answer was made.
    auto reading = store->getDocument(StorePaths::chatRoom(chatId));
    const store::DocumentSnapshot room = co_await std::move(reading);
    if (!room.exists()) {
        ConsoleLog::write(QStringLiteral("Reply dropped: chat room ") + chatId + QStringLiteral(" no longer exists"));
        co_return true;
    }
    if (!store)
        throw storeGone();
    auto committing = MessageFanOut::commit(*store, reply, ChatRoom::decode(room.data()));
    co_await std::move(committing);
    co_return true;
}

} // namespace

ReplyOutbox::ReplyOutbox(store::DocumentStore &store, QString path, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_path(std::move(path))
{
    // Loading comes first: startDelivering returns at once when no entry is waiting.
    load();
    startDelivering();
}

QString ReplyOutbox::pathFor(const QString &dataFolder, const QString &uid)
{
    // For "/data" and "u1" this gives "/data/reply-outbox-u1.json".
    return QDir(dataFolder).filePath(QStringLiteral("reply-outbox-") + uid + QStringLiteral(".json"));
}

void ReplyOutbox::load()
{
    // Opened without waiting: a FIFO at the file's place must not hold the
    // sign-in. The user's own link is read through, as for every private file.
    QFile file;
    try {
        const int descriptor = OwnerOnlyFiles::openToRead(OwnerOnlyFiles::placeOf(m_path));
        if (descriptor < 0 && errno == ENOENT)
            return;
        if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // Saved before close, which may overwrite errno.
            const int error = errno;
            if (descriptor >= 0)
                ::close(descriptor);
            throw AppError(
                errorDomain::fileSystem, error,
                QStringLiteral("%1 is not read: %2")
                    .arg(m_path,
                         error == EINVAL ? QStringLiteral("it is not a regular file") : qt_error_string(error)));
        }
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error reading the unsaved replies: ") + error.description());
        return;
    }
    // Text that is not the expected JSON falls through as empty values, ending in an empty array
    // and no entries.
    const QJsonArray replies = QJsonDocument::fromJson(file.readAll()).object().value(repliesKey).toArray();
    for (const QJsonValue &value : replies) {
        const QJsonObject entry = value.toObject();
        const QString chatId = entry.value(chatIdKey).toString();
        const std::optional<Message> reply = outboxMessageFromJson(entry.value(messageKey).toObject());
        if (chatId.isEmpty() || !reply)
            continue;
        m_entries.append({chatId, *reply});
    }
}

void ReplyOutbox::save() const
{
    QJsonArray replies;
    for (const Entry &entry : m_entries)
        replies.append(
            QJsonObject{{chatIdKey, entry.chatId}, {messageKey, JsonMapCoding::toJson(entry.reply.encode())}});
    WholeFileWriter::writeFile(OwnerOnlyFiles::placeOf(m_path),
                               QJsonDocument(QJsonObject{{repliesKey, replies}}).toJson(QJsonDocument::Compact),
                               WholeFileWriter::Access::ownerOnly);
}

void ReplyOutbox::keep(const QString &chatId, const Message &reply)
{
    if (isWaiting(reply.id))
        return;
    m_entries.append({chatId, reply});
    try {
        save();
    } catch (const AppError &) {
        // Takes the new entry back out, so that the list is again as it was before the call.
        m_entries.removeLast();
        throw;
    }
    emit waitingChanged();
    startDelivering();
}

QList<Message> ReplyOutbox::waitingReplies(const QString &chatId) const
{
    QList<Message> replies;
    for (const Entry &entry : m_entries) {
        if (entry.chatId == chatId)
            replies.append(entry.reply);
    }
    return replies;
}

bool ReplyOutbox::isWaiting(const QString &messageId) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&messageId](const Entry &entry) { return entry.reply.id == messageId; });
}

void ReplyOutbox::forget(const QString &messageId)
{
    const qsizetype removed =
        m_entries.removeIf([&messageId](const Entry &entry) { return entry.reply.id == messageId; });
    if (removed == 0)
        return;
    try {
        save();
    } catch (const AppError &error) {
        // The answer is in the store; a file left behind makes the next
        // start find its copy there and take it out then.
        ConsoleLog::write(QStringLiteral("Error writing the unsaved replies: ") + error.description());
    }
    emit waitingChanged();
}

void ReplyOutbox::startDelivering()
{
    if (m_delivering || m_entries.isEmpty())
        return;
    // Set before the task is created, because a QCoro task runs at once up to its first wait and
    // may reset the flag itself when it ends.
    m_delivering = true;
    detached(deliverAll(), QStringLiteral("Saving the unsaved replies"));
}

// One pass over the waiting answers after another: the next at once when
// answers came meanwhile, after the growing wait while the store is away.
QCoro::Task<> ReplyOutbox::deliverAll()
{
    // Turns null when the outbox is destroyed during a wait; after one, no member may be touched
    // until this has been checked.
    QPointer<ReplyOutbox> self(this);
    // Grows through the whole run, 5, 10, 20, then 30 s since 40 is capped, and is not reset by a
    // successful write; a later run starts at 5 s again.
    std::chrono::milliseconds delay = firstRetryDelay;
    while (self && !m_entries.isEmpty()) {
        bool unreachable = false;
        // A copy, as forget removes from m_entries and keep may append to it while the loop waits.
        const QList<Entry> entries = m_entries;
        for (const Entry &entry : entries) {
            bool done = false;
            try {
                auto writing = writeWaitingReply(m_store, entry.chatId, entry.reply);
                done = co_await std::move(writing);
            } catch (const AppError &error) {
                // A passing error keeps the answer and ends the pass; any other counts as done, so
                // that a refused answer does not block those behind it.
                unreachable = store::StoreError::isPassing(error);
                ConsoleLog::write((unreachable ? QStringLiteral("Unsaved replies wait for the store: ")
                                               : QStringLiteral("Reply dropped: "))
                                  + error.description());
                done = !unreachable;
            }
            if (!self)
                co_return;
            if (done)
                forget(entry.reply.id);
            if (unreachable)
                break;
        }
        // Here each entry of the pass has been forgotten, so looping without a wait does not
        // repeat the same answers.
        if (!unreachable)
            continue;
        auto waiting = Environment::current().clock().sleep(delay);
        co_await std::move(waiting);
        delay = std::min(delay * 2, maxRetryDelay);
    }
    // No wait lies between the loop's last check and this line, so keep cannot slip in an answer
    // that no run would pick up.
    if (self)
        m_delivering = false;
}

} // namespace quorvel

#include "moc_ReplyOutbox.cpp"
