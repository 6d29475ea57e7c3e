#pragma once

#include "models/Message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>

namespace quorvel {

namespace store {
class DocumentStore;
}

// The AI's answers that were made while the store could not be reached,
// kept until they are written: an answer the asker saw is never lost in
// silence. They wait in an owner-only file of the account's, written whole
// at every change, so they outlive a restart. They are written to their
// rooms at once, then again after a wait on the clock that doubles from
// firstRetryDelay up to maxRetryDelay while the store stays away, and
// whenever an outbox over the same file is made (the next start or
// sign-in). Each is written once: an answer whose own copy is already in
// the store (a write that landed although its outcome was lost) is only
// taken out of the file. An answer whose room is gone, or that the store
// refuses for good, is dropped with a log line. Main thread only.
class ReplyOutbox : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetryDelay{5000};
    // Short enough that an answer lands soon after the server is back.
    static constexpr std::chrono::milliseconds maxRetryDelay{30000};

    // Reads the answers waiting in the file at `path` (none when it is
    // missing or unreadable, which is logged) and starts writing them to
    // `store`, which the outbox never outlives in use.
    ReplyOutbox(store::DocumentStore &store, QString path, QObject *parent = nullptr);

    // The outbox file of the account `uid` in the data folder `dataFolder`.
    static QString pathFor(const QString &dataFolder, const QString &uid);

    // Keeps `reply` for the room `chatId` and starts writing it. Throws the
    // file's AppError when it cannot be kept (then nothing changed).
    void keep(const QString &chatId, const Message &reply);
    // The answers of the room `chatId` that wait, in the order they came.
    QList<Message> waitingReplies(const QString &chatId) const;
    bool isWaiting(const QString &messageId) const;

signals:
    // An answer began or stopped waiting.
    void waitingChanged();

private:
    struct Entry
    {
        QString chatId;
        Message reply;
    };

    void load();
    // Writes the file whole; throws the file's AppError.
    void save() const;
    void startDelivering();
    QCoro::Task<> deliverAll();
    void forget(const QString &messageId);

    QPointer<store::DocumentStore> m_store;
    QString m_path;
    QList<Entry> m_entries;
    bool m_delivering = false;
};

} // namespace quorvel
