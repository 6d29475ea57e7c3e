#pragma once

#include "app/components/SteppedListModel.h"
#include "models/StructuredResult.h"

#include "models/Message.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <map>
#include <optional>

namespace quorvel {

class AIMessageService;
class ChatRoomService;

// One shown message of a chat; a reply that streams is a row of its own id.
struct ChatMessageListRow
{
    Message message;
    bool streaming = false;
    // An answer waiting in the outbox for the store to be reached again.
    bool unsaved = false;
    bool canEdit = false;
    std::optional<QList<ExtractedActionItem>> actionItems;

    QString id() const { return message.id; }
    QVariant value(int role) const;
};

// The messages of one recording's chat as the Ask AI tab and the analysis
// windows list them: every message but the transcript, oldest first (equal
// times keep the chat's order), each row keyed by its message id. A chat
// change becomes row inserts, removals, moves and changes of exactly the
// changed roles, never a reset; a reply that streams is one extra row at the
// end, under a stand-in id, whose text changes piece by piece (that row
// alone, the list not walked) and that takes the stored message's id when
// the reply is stored, so that the stored message replaces it in place. An
// answer that waits for the store (ReplyOutbox) is a row that says so until
// the chat holds it. A message of a type this version does not know is a
// plain message. Main thread only.
class ChatMessageListModel : public SteppedListModel<ChatMessageListRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the views' models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        TextRole,
        IsAIRole,
        AnalysisTypeRole, // the raw value; empty without a type
        HeaderRole,       // the analysis title a bubble shows; empty for none
        HeaderIconRole,
        ModelNameRole,
        CanExpandRole,   // an AI analysis that may open in its own window
        CanEditRole,     // only its author may edit or delete a message
        ContentKindRole, // "actionItems" for a decoded action-items reply, else "markdown"
        ActionItemsRole, // [{text, caption}] when the content kind is "actionItems"
        IsStreamingRole,
        IsUnsavedRole,    // an answer not yet stored: it waits for the store
        UnsavedNoteRole,  // what an unsaved answer's bubble says about it; empty otherwise
        ShownTextRole,    // the start of the text a bubble lays out (all of a short one)
        HiddenLengthRole, // how many characters of the text that start leaves out
    };

    // A bubble lays out at most this much of a message at first: a message
    // of megabytes (a participant's, or an answer pasted in) would otherwise
    // hold the window for a minute; the rest is shown on request.
    static constexpr qsizetype shownCharacters = 20'000;
    // The start of `text` a bubble lays out: whole when short, else cut at
    // most shownCharacters long, after a space or line break near the end
    // where there is one, never inside a character.
    static QString shownStart(const QString &text);

    static QString unsavedNote();

    explicit ChatMessageListModel(QObject *parent = nullptr);

    // The chat to list and the service whose replies stream into it; both
    // may be null. `uid` is the signed-in user, who may edit their own
    // messages and the AI's answers to them.
    void setSources(ChatRoomService *chat, AIMessageService *replies, const QString &uid);
    // Lists only the message with this id (an analysis window); no streaming
    // rows then. Empty lists every message.
    void setOnlyMessageId(const QString &messageId);

    // The messages of `messages` the chat shows, in the order it shows them.
    static QList<Message> shownMessages(QList<Message> messages);

    int count() const { return rowCount(); }
    bool isStreaming() const;
    // The row's message; none outside the rows.
    std::optional<Message> messageAt(int row) const;
    int rowOf(const QString &messageId) const;

    // Puts the message's text on the clipboard, replacing what it held.
    Q_INVOKABLE void copyText(const QString &messageId) const;
    // Replaces the text (as typed: not trimmed, possibly empty) in every
    // participant's copy; `failed` tells when it could not.
    Q_INVOKABLE void saveEdit(const QString &messageId, const QString &text);
    // Deletes the message from every participant's copies; `deleted` or
    // `failed` follows.
    Q_INVOKABLE void deleteMessage(const QString &messageId);

    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void deleted(const QString &messageId);
    void failed(const QString &messageId, const QString &errorText);

private:
    ChatMessageListRow rowFor(Message message, bool streaming, bool unsaved = false) const;
    // Takes the answers the outbox holds for the chat into m_keptReplies.
    void followOutbox();
    QList<ChatMessageListRow> wantedRows() const;
    // Brings the rows to the wanted ones, step by step.
    void apply();
    void refresh();
    void replyStreamed(quint64 replyId, AnalysisType analysisType, const QString &text);
    void replyEnded(quint64 replyId, const QString &storedMessageId);
    bool canEdit(const Message &message) const;
    QCoro::Task<> writeEdit(Message message, QString text);
    QCoro::Task<> writeDeletion(Message message);

    QPointer<ChatRoomService> m_chat;
    QPointer<AIMessageService> m_replies;
    QString m_uid;
    QString m_onlyMessageId;
    // Replies that stream (or were stored and are not yet in the chat), by
    // request; their message id is a placeholder until they are stored.
    std::map<quint64, Message> m_streams;
    // Answers of the outbox, by message id, with whether they still wait;
    // kept until the chat holds them so a written one never leaves and
    // comes back.
    std::map<QString, std::pair<Message, bool>> m_keptReplies;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quorvel
