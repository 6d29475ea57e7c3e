/*
 * Merges the chat's messages, outbox answers in m_keptReplies and replies in progress in m_streams
 * into one list of rows. Service signals lead to refresh, which settles the two maps against the
 * chat and then has apply diff the wanted rows into the model. Streaming instead changes one known
 * row directly and rebuilds the list only when that row is absent. Edits and deletions run as
 * coroutines on the chat service and leave the rows alone; the list follows when the chat reports
 * a change. setSources connects all of this, and calling it again starts over.
 */
#include "ChatMessageListModel.h"

#include "ai/AIMessageService.h"
#include "ai/ReplyOutbox.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"
#include "services/MessageAuthor.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace quorvel {

namespace {

// Also guards the dereference of analysisType in value(): the header roles read it only after this
// returned true, so the test for a value must stay ahead of the comparisons.
bool showsHeader(const Message &message)
{
    return message.isAI && message.analysisType && *message.analysisType != AnalysisType::transcription
        && *message.analysisType != AnalysisType::defaultType;
}

} // namespace

// updateRow compares the roles from the first to the last given here, so these must be the ends of
// the enum. A role added after HiddenLengthRole without a change here would not be named in
// dataChanged.
ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : SteppedListModel(MessageIdRole, HiddenLengthRole, parent)
{
}

void ChatMessageListModel::setSources(ChatRoomService *chat, AIMessageService *replies, const QString &uid)
{
    // Without this, setting the same service twice would run refresh twice for one signal, and a
    // former chat would keep driving the list.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_chat = chat;
    m_replies = replies;
    m_uid = uid;
    // Request numbers and kept answers belong to the former sources; left in place they would
    // appear as rows of the new chat. m_onlyMessageId is not cleared and still applies.
    m_streams.clear();
    m_keptReplies.clear();
    if (chat) {
        m_connections.append(connect(chat, &ChatRoomService::messagesChanged, this, &ChatMessageListModel::refresh));
        m_connections.append(connect(chat, &ChatRoomService::chatRoomChanged, this, &ChatMessageListModel::refresh));
    }
    if (replies) {
        m_connections.append(
            connect(replies, &AIMessageService::replyStreamed, this, &ChatMessageListModel::replyStreamed));
        m_connections.append(connect(replies, &AIMessageService::replyEnded, this, &ChatMessageListModel::replyEnded));
        if (ReplyOutbox *outbox = replies->replyOutbox())
            m_connections.append(connect(outbox, &ReplyOutbox::waitingChanged, this, &ChatMessageListModel::refresh));
    }
    refresh();
}

void ChatMessageListModel::setOnlyMessageId(const QString &messageId)
{
    m_onlyMessageId = messageId;
    refresh();
}

bool ChatMessageListModel::isStreaming() const
{
    return std::any_of(rows().begin(), rows().end(), [](const ChatMessageListRow &row) { return row.streaming; });
}

std::optional<Message> ChatMessageListModel::messageAt(int row) const
{
    // rowOf gives -1 for an unknown id and this turns it into none, so copyText, saveEdit and
    // deleteMessage chain the two without a range check of their own.
    if (row < 0 || row >= count())
        return std::nullopt;
    return rows()[row].message;
}

int ChatMessageListModel::rowOf(const QString &messageId) const
{
    for (int row = 0; row < count(); ++row) {
        if (rows()[row].message.id == messageId)
            return row;
    }
    return -1;
}

QString ChatMessageListModel::unsavedNote()
{
    return tr("Not saved yet — it will be saved when the server is back.");
}

ChatMessageListRow ChatMessageListModel::rowFor(Message message, bool streaming, bool unsaved) const
{
    ChatMessageListRow row;
    row.unsaved = unsaved;
    // Only a complete "Action Items" reply is read as JSON; while it streams
    // it is text.
    if (!streaming)
        row.actionItems = StructuredResult::actionItemsOf(message.analysisType, message.messageText);
    // Nothing of an unsaved answer is in the chat to edit or delete yet.
    row.canEdit = !streaming && !unsaved && canEdit(message);
    // The move comes after actionItems and canEdit are worked out, because both still read the
    // message.
    row.message = std::move(message);
    row.streaming = streaming;
    return row;
}

QList<Message> ChatMessageListModel::shownMessages(QList<Message> messages)
{
    messages.removeIf([](const Message &message) { return message.analysisType == AnalysisType::transcription; });
    // Messages a, b, c with times 5, 3, 5 come out as b, a, c.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &a, const Message &b) { return a.timestamp < b.timestamp; });
    return messages;
}

QList<ChatMessageListRow> ChatMessageListModel::wantedRows() const
{
    QList<Message> messages = m_chat ? shownMessages(m_chat->messages()) : QList<Message>();
    if (!m_onlyMessageId.isEmpty())
        messages.removeIf([this](const Message &message) { return message.id != m_onlyMessageId; });
    QSet<QString> delivered;
    QList<ChatMessageListRow> wanted;
    wanted.reserve(messages.size() + qsizetype(m_streams.size()));
    for (Message &message : messages) {
        // The id is taken before the move below, which may leave the message empty.
        delivered.insert(message.id);
        wanted.append(rowFor(std::move(message), false));
    }
    if (m_onlyMessageId.isEmpty()) {
        for (const auto &[id, kept] : m_keptReplies) {
            if (!delivered.contains(id))
                wanted.append(rowFor(kept.first, false, kept.second));
        }
        // A reply may have ended under id "a1" while the outbox also holds "a1". The kept row
        // wins, so the id appears once and the row can say that it is unsaved.
        for (const auto &[replyId, message] : m_streams) {
            if (!delivered.contains(message.id) && !m_keptReplies.count(message.id))
                wanted.append(rowFor(message, true));
        }
    }
    return wanted;
}

void ChatMessageListModel::followOutbox()
{
    // A kept answer counts as written unless the outbox names it again: with x and y kept and the
    // outbox returning y and z, x ends as false, y and z as true. x stays in the map so that its
    // row remains until refresh finds it in the chat.
    for (auto &[id, kept] : m_keptReplies)
        kept.second = false;
    const ReplyOutbox *outbox = m_replies ? m_replies->replyOutbox() : nullptr;
    if (!outbox || !m_chat)
        return;
    for (const Message &reply : outbox->waitingReplies(m_chat->chatId()))
        m_keptReplies.insert_or_assign(reply.id, std::make_pair(reply, true));
}

void ChatMessageListModel::refresh()
{
    // Runs before the pruning below, so an answer the outbox still lists but the chat already
    // holds is dropped in the same pass.
    followOutbox();
    // A stored reply the chat now holds needs no stand-in any more.
    if (m_chat) {
        // The ids come from the chat's full list, not the filtered one, so finished entries are
        // dropped even while a single message is shown.
        QSet<QString> ids;
        for (const Message &message : m_chat->messages())
            ids.insert(message.id);
        for (auto stream = m_streams.begin(); stream != m_streams.end();)
            stream = ids.contains(stream->second.id) ? m_streams.erase(stream) : std::next(stream);
        for (auto kept = m_keptReplies.begin(); kept != m_keptReplies.end();)
            kept = ids.contains(kept->first) ? m_keptReplies.erase(kept) : std::next(kept);
    }
    apply();
}

void ChatMessageListModel::apply()
{
    const int before = count();
    applyRows(wantedRows());
    if (count() != before)
        emit countChanged();
}

void ChatMessageListModel::replyStreamed(quint64 replyId, AnalysisType analysisType, const QString &text)
{
    // Pieces are ignored while a single message is shown. The text below replaces the earlier one
    // instead of being appended, so the next piece after the filter is cleared brings the row up
    // to date.
    if (!m_onlyMessageId.isEmpty())
        return;
    auto stream = m_streams.find(replyId);
    if (stream == m_streams.end()) {
        Message message;
        message.id = QStringLiteral("streaming-%1").arg(replyId);
        message.isAI = true;
        message.analysisType = analysisType;
        message.timestamp = store::Timestamp::deviceNow();
        stream = m_streams.emplace(replyId, message).first;
    }
    stream->second.messageText = text;
    // Only this row changes: the text of a long reply is not compared
    // against every other row at each piece.
    const int row = rowOf(stream->second.id);
    if (row < 0) {
        apply();
        return;
    }
    ChatMessageListRow grown = rows()[row];
    grown.message.messageText = text;
    updateRow(row, std::move(grown));
}

void ChatMessageListModel::replyEnded(quint64 replyId, const QString &storedMessageId)
{
    const auto stream = m_streams.find(replyId);
    if (stream == m_streams.end())
        return;
    if (storedMessageId.isEmpty()) {
        // An empty id means there is no stored message to wait for: the entry goes, and refresh
        // removes its row.
        m_streams.erase(stream);
    } else {
        // The row takes the id the reply is stored under, so the stored
        // message replaces it in place when the chat delivers it.
        const int row = rowOf(stream->second.id);
        // The row is looked up under its old id, such as "streaming-7", before this line changes
        // it. The row's own id must change before refresh too, or the diff would remove the old
        // row and insert a new one.
        stream->second.id = storedMessageId;
        if (row >= 0) {
            ChatMessageListRow stored = rows()[row];
            stored.message.id = storedMessageId;
            updateRow(row, std::move(stored));
        }
    }
    refresh();
}

bool ChatMessageListModel::canEdit(const Message &message) const
{
    // The same author the store's rules let write the message: its sender,
    // or for the AI's answers the user who asked (the room's creator when
    // the answer names nobody).
    const std::optional<ChatRoom> &room = m_chat ? m_chat->chatRoom() : std::nullopt;
    // Who may edit an AI answer depends on the room, so it is not editable until the room is
    // known; a user's message is judged without it. An empty uid must not match an author that
    // comes back empty.
    if (m_uid.isEmpty() || (message.isAI && !room))
        return false;
    return MessageAuthor::of(message, room ? room->participantIds : QStringList()) == m_uid;
}

void ChatMessageListModel::copyText(const QString &messageId) const
{
    if (const std::optional<Message> message = messageAt(rowOf(messageId)))
        QGuiApplication::clipboard()->setText(message->messageText);
}

void ChatMessageListModel::saveEdit(const QString &messageId, const QString &text)
{
    const std::optional<Message> message = messageAt(rowOf(messageId));
    if (message && m_chat)
        detached(writeEdit(*message, text), QStringLiteral("Editing a message"));
}

void ChatMessageListModel::deleteMessage(const QString &messageId)
{
    const std::optional<Message> message = messageAt(rowOf(messageId));
    if (message && m_chat)
        detached(writeDeletion(*message), QStringLiteral("Deleting a message"));
}

// The parameters are taken by value so that the coroutine frame owns them: the caller's message
// may be gone once this suspends.
QCoro::Task<> ChatMessageListModel::writeEdit(Message message, QString text)
{
    // The model may be destroyed while the write is awaited, so it is reached only through this
    // pointer afterwards. A successful edit emits nothing.
    QPointer<ChatMessageListModel> self(this);
    QPointer<ChatRoomService> chat = m_chat;
    std::optional<QString> failure;
    try {
        auto updating = chat->updateMessage(message, text, std::nullopt);
        co_await std::move(updating);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("[Detail] edit message failed: ") + error.description());
        failure = tr("The edit could not be saved: %1").arg(error.description());
    }
    if (self && failure)
        emit self->failed(message.id, *failure);
}

QCoro::Task<> ChatMessageListModel::writeDeletion(Message message)
{
    QPointer<ChatMessageListModel> self(this);
    QPointer<ChatRoomService> chat = m_chat;
    std::optional<QString> failure;
    try {
        // m_uid is read here, before the suspension, while the model still exists.
        auto deleting = chat->deleteMessage(message, m_uid);
        co_await std::move(deleting);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("[Detail] delete message failed: ") + error.description());
        failure = tr("The message could not be deleted: %1").arg(error.description());
    }
    // The row is not removed here on success; it leaves when the chat no longer lists the message.
    if (!self)
        co_return;
    if (failure)
        emit self->failed(message.id, *failure);
    else
        emit self->deleted(message.id);
}

QVariant ChatMessageListRow::value(int role) const
{
    switch (role) {
    case ChatMessageListModel::MessageIdRole:
        return message.id;
    case ChatMessageListModel::TextRole:
        return message.messageText;
    case ChatMessageListModel::IsAIRole:
        return message.isAI;
    case ChatMessageListModel::AnalysisTypeRole:
        return message.analysisType ? rawValue(*message.analysisType) : QString();
    case ChatMessageListModel::HeaderRole:
        return showsHeader(message) ? rawValue(*message.analysisType) : QString();
    case ChatMessageListModel::HeaderIconRole:
        return showsHeader(message) ? icon(*message.analysisType) : QString();
    case ChatMessageListModel::ModelNameRole:
        return message.isAI ? message.modelName.value_or(QString()) : QString();
    case ChatMessageListModel::CanExpandRole:
        return !streaming && message.isAI && message.analysisType.has_value();
    case ChatMessageListModel::CanEditRole:
        return canEdit;
    case ChatMessageListModel::ContentKindRole:
        // A decoded but empty list still counts as action items, not as Markdown.
        return actionItems ? QStringLiteral("actionItems") : QStringLiteral("markdown");
    case ChatMessageListModel::ActionItemsRole: {
        // A due date reads as the Tasks tab and the exports show it: seen
        // from when the reply was written ("friday" then), not as the model
        // wrote it.
        const QDateTime writtenAt = message.timestamp.toDateTime();
        QVariantList items;
        for (const ExtractedActionItem &item : actionItems.value_or(QList<ExtractedActionItem>())) {
            items.append(QVariantMap{{QStringLiteral("text"), item.text},
                                     {QStringLiteral("caption"), StructuredResult::caption(item, writtenAt)}});
        }
        return items;
    }
    case ChatMessageListModel::IsStreamingRole:
        return streaming;
    case ChatMessageListModel::IsUnsavedRole:
        return unsaved;
    case ChatMessageListModel::UnsavedNoteRole:
        return unsaved ? ChatMessageListModel::unsavedNote() : QString();
    case ChatMessageListModel::ShownTextRole:
        return ChatMessageListModel::shownStart(message.messageText);
    case ChatMessageListModel::HiddenLengthRole:
        // Counted in UTF-16 units, as shownCharacters is: 25,000 of them without a space leave
        // 5,000 hidden.
        return int(message.messageText.size() - ChatMessageListModel::shownStart(message.messageText).size());
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"},       {TextRole, "messageText"},        {IsAIRole, "isAI"},
        {AnalysisTypeRole, "analysisType"}, {HeaderRole, "header"},           {HeaderIconRole, "headerIcon"},
        {ModelNameRole, "modelName"},       {CanExpandRole, "canExpand"},     {CanEditRole, "canEdit"},
        {ContentKindRole, "contentKind"},   {ActionItemsRole, "actionItems"}, {IsStreamingRole, "isStreaming"},
        {IsUnsavedRole, "isUnsaved"},       {UnsavedNoteRole, "unsavedNote"}, {ShownTextRole, "shownText"},
        {HiddenLengthRole, "hiddenLength"},
    };
}

QString ChatMessageListModel::shownStart(const QString &text)
{
    if (text.size() <= shownCharacters)
        return text;
    qsizetype end = shownCharacters;
    // The last unit kept would be the first half of a surrogate pair with its second half cut off,
    // so both are left out and end becomes 19,999.
    if (text[end - 1].isHighSurrogate())
        --end;
    // A cut after a space or line break within the last lines shown.
    constexpr qsizetype nearTheEnd = 500;
    // With end at 20,000, the units at 19,999 down to 19,500 are looked at. A space at 19,900
    // gives 19,901 units, the space included; one at 19,499 is too far back, and the text is cut
    // at end.
    for (qsizetype at = end; at > end - nearTheEnd; --at) {
        if (text[at - 1].isSpace())
            return text.left(at);
    }
    return text.left(end);
}

} // namespace quorvel

#include "moc_ChatMessageListModel.cpp"
