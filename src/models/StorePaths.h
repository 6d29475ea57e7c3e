#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The store paths of user profiles, chat rooms, message copies and users'
// collections (contacts, action items, groups, terms, recordings), built from ids that come from callers and from
// stored documents; every path the application builds from an id comes from here. Each id must be one valid path
// segment (the store's rule): an id holding
// "/", or being empty, "." or "..", would otherwise address some other
// document. Every function throws the store's invalid-argument AppError for
// such an id.
class StorePaths
{
public:
    static constexpr auto users = "users";
    static constexpr auto actionItemsCollection = "actionItems";
    static constexpr auto contactsCollection = "contacts";
    static constexpr auto contactRequestsCollection = "contact-requests";
    // Who has which e-mail address: one entry per address, named by its key
    // (EmailDirectory), holding the account's uid alone.
    static constexpr auto emailDirectory = "email-directory";
    static constexpr auto chatRooms = "chatrooms";
    static constexpr auto messagesCollection = "messages";
    static constexpr auto staredMessages = "stared-messages";
    static constexpr auto staredMessagesCollection = "messages";
    static constexpr auto latestMessages = "latest-messages";
    static constexpr auto latestMessagesCollection = "user-messages";
    static constexpr auto tasksCollection = "tasks";
    static constexpr auto termsCollection = "terms";
    static constexpr auto recordingsCollection = "recordings";
    static constexpr auto deletedRecordingsCollection = "deletedRecordings";
    static constexpr auto followedTranscriptsCollection = "followedTranscripts";

    static QString user(const QString &uid);
    static QString contacts(const QString &uid);
    static QString contact(const QString &ownerUid, const QString &contactUid);
    // The requests addressed to `uid`; a request's id is its sender's uid.
    static QString contactRequests(const QString &uid);
    static QString contactRequest(const QString &recipientUid, const QString &senderUid);
    static QString emailDirectoryEntry(const QString &key);
    static QString chatRoom(const QString &chatId);
    // The collection of one participant's copies of a chat's messages.
    static QString messages(const QString &uid, const QString &chatId);
    static QString message(const QString &uid, const QString &chatId, const QString &messageId);
    static QString staredMessage(const QString &uid, const QString &messageId);
    static QString latestMessage(const QString &uid, const QString &chatId);
    static QString actionItems(const QString &uid);
    static QString actionItem(const QString &uid, const QString &itemId);
    // A user's groups of recordings and terms.
    static QString tasks(const QString &uid);
    static QString task(const QString &uid, const QString &taskId);
    static QString terms(const QString &uid);
    static QString term(const QString &uid, const QString &termId);
    // The cloud record of one of the user's recordings.
    static QString userRecording(const QString &uid, const QString &recordingId);
    // The ids of the recordings the user deleted on this computer, whose
    // chat rooms stay.
    static QString deletedRecordings(const QString &uid);
    static QString deletedRecording(const QString &uid, const QString &recordingId);
    // The user's note that the follow-up of the transcript of chat `chatId`
    // (its action items, when they are made automatically) has run, so it
    // never runs twice, whatever becomes of its messages.
    static QString followedTranscript(const QString &uid, const QString &chatId);
    // The top documents of everything the account `uid` holds: its profile
    // (with its collections) and its message, latest-message and starred
    // copies. Deleting the account deletes these branches whole.
    static QStringList accountBranches(const QString &uid);

private:
    static QString documentPath(const QStringList &segments);
    static QString collectionPath(const QStringList &segments);
};

} // namespace quorvel
