/*
 * Builds store paths from fixed collection names and ids given by callers. Each public function
 * lists its segments and passes them to documentPath() or collectionPath(), which join them and
 * check every one, so no path leaves here unchecked. Names and ids alternate except under the
 * messages collection, where the chat id itself names a collection. Document paths have an even
 * number of segments and collection paths an odd one; a new function has to keep to that and pick
 * the matching helper.
 */
#include "StorePaths.h"

#include "platform/store/PathSegments.h"

namespace quorvel {

namespace {

// Segments are checked one by one because the joined text can no longer show a bad id: a chat id
// "x/y" would turn messages/u/x/y, meant as a collection, into what looks like message y of chat
// x. The join comes first only because the check also takes the whole path.
QString checkedJoin(const QStringList &segments, store::PathSegments::Kind kind)
{
    const QString path = segments.join(QLatin1Char('/'));
    for (const QString &segment : segments)
        store::PathSegments::checkSegment(segment, path, kind);
    return path;
}

QString name(const char *constant)
{
    return QString::fromLatin1(constant);
}

} // namespace

QString StorePaths::documentPath(const QStringList &segments)
{
    return checkedJoin(segments, store::PathSegments::Kind::Document);
}

QString StorePaths::collectionPath(const QStringList &segments)
{
    return checkedJoin(segments, store::PathSegments::Kind::Collection);
}

QString StorePaths::user(const QString &uid)
{
    return documentPath({name(users), uid});
}

QString StorePaths::contacts(const QString &uid)
{
    return collectionPath({name(users), uid, name(contactsCollection)});
}

QString StorePaths::contact(const QString &ownerUid, const QString &contactUid)
{
    return documentPath({name(users), ownerUid, name(contactsCollection), contactUid});
}

QString StorePaths::contactRequests(const QString &uid)
{
    return collectionPath({name(users), uid, name(contactRequestsCollection)});
}

// The sender's uid is the document id, so one sender has a single request per recipient, and a
// second one addresses the same document.
QString StorePaths::contactRequest(const QString &recipientUid, const QString &senderUid)
{
    return documentPath({name(users), recipientUid, name(contactRequestsCollection), senderUid});
}

QString StorePaths::emailDirectoryEntry(const QString &key)
{
    return documentPath({name(emailDirectory), key});
}

QString StorePaths::chatRoom(const QString &chatId)
{
    return documentPath({name(chatRooms), chatId});
}

// Three segments, with the chat id in the place of a collection name; message() adds the fourth
// and so addresses a document inside it.
QString StorePaths::messages(const QString &uid, const QString &chatId)
{
    return collectionPath({name(messagesCollection), uid, chatId});
}

QString StorePaths::message(const QString &uid, const QString &chatId, const QString &messageId)
{
    return documentPath({name(messagesCollection), uid, chatId, messageId});
}

// The chat id is not part of this path, so starred copies from all of a user's chats share one
// collection and are told apart by message id alone.
QString StorePaths::staredMessage(const QString &uid, const QString &messageId)
{
    return documentPath({name(staredMessages), uid, name(staredMessagesCollection), messageId});
}

// Named by the chat id, so each user has one such document per chat.
QString StorePaths::latestMessage(const QString &uid, const QString &chatId)
{
    return documentPath({name(latestMessages), uid, name(latestMessagesCollection), chatId});
}

QString StorePaths::actionItems(const QString &uid)
{
    return collectionPath({name(users), uid, name(actionItemsCollection)});
}

QString StorePaths::actionItem(const QString &uid, const QString &itemId)
{
    return documentPath({name(users), uid, name(actionItemsCollection), itemId});
}

QString StorePaths::tasks(const QString &uid)
{
    return collectionPath({name(users), uid, name(tasksCollection)});
}

QString StorePaths::task(const QString &uid, const QString &taskId)
{
    return documentPath({name(users), uid, name(tasksCollection), taskId});
}

QString StorePaths::terms(const QString &uid)
{
    return collectionPath({name(users), uid, name(termsCollection)});
}

QString StorePaths::term(const QString &uid, const QString &termId)
{
    return documentPath({name(users), uid, name(termsCollection), termId});
}

QString StorePaths::userRecording(const QString &uid, const QString &recordingId)
{
    return documentPath({name(users), uid, name(recordingsCollection), recordingId});
}

QString StorePaths::deletedRecordings(const QString &uid)
{
    return collectionPath({name(users), uid, name(deletedRecordingsCollection)});
}

QString StorePaths::deletedRecording(const QString &uid, const QString &recordingId)
{
    return documentPath({name(users), uid, name(deletedRecordingsCollection), recordingId});
}

QString StorePaths::followedTranscript(const QString &uid, const QString &chatId)
{
    return documentPath({name(users), uid, name(followedTranscriptsCollection), chatId});
}

// Chat rooms and the e-mail directory entry lie outside these four branches, as do the contacts
// and requests that name this account under other users. A new top-level collection keyed by uid
// has to be added here, or its documents are not among the branches returned.
QStringList StorePaths::accountBranches(const QString &uid)
{
    return {user(uid), documentPath({name(messagesCollection), uid}), documentPath({name(latestMessages), uid}),
            documentPath({name(staredMessages), uid})};
}

} // namespace quorvel
