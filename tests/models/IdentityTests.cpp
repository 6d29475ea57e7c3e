// Equality, hashing and identity rules of the records, and the library
// list item that is identified by the id of whatever it holds.

#include "RecordSamples.h"
#include "models/ChatModel.h"
#include "models/RecordingSource.h"
#include "models/UrlIdentity.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// Each sample call builds a fresh object, so equality here compares field values and not
// addresses. The changed fields are a sampled few per record. Hashes are compared between equal
// records, because unequal ones may legally collide.
TEST(RecordEqualityTest, EqualRecordsHashAlikeAndEveryFieldCounts)
{
    EXPECT_EQ(fullRecording(), fullRecording());
    EXPECT_EQ(qHash(fullRecording()), qHash(fullRecording()));

    Recording reordered = fullRecording();
    // The same two tags in the other order make a different recording, so tags compare as a list
    // and not as a set.
    std::reverse(reordered.tags.begin(), reordered.tags.end());
    EXPECT_NE(reordered, fullRecording());
    // Size 2 rests on the inequality alone: a QSet keeps two unequal members even when their
    // hashes collide.
    EXPECT_EQ(QSet<Recording>({fullRecording(), reordered}).size(), 2);

    Message edited = fullMessage();
    edited.modelProvider = QStringLiteral("OpenAI");
    EXPECT_EQ(qHash(fullMessage()), qHash(fullMessage()));
    EXPECT_NE(edited, fullMessage());

    RemoteRecording summarised = fullRemoteRecording();
    summarised.summary = QStringLiteral("Another summary.");
    EXPECT_NE(summarised, fullRemoteRecording());
    EXPECT_EQ(qHash(fullRemoteRecording()), qHash(fullRemoteRecording()));

    Document renamed = fullDocument();
    renamed.chatTitle = QStringLiteral("Renamed");
    EXPECT_NE(renamed, fullDocument());
    EXPECT_EQ(qHash(fullDocument()), qHash(fullDocument()));
}

TEST(UserIdentityTest, SameProfileIsOneSetMemberButNoneDiffersFromFalse)
{
    const User profile = fullUser();
    EXPECT_EQ(QSet<User>({profile, fullUser()}).size(), 1);

    User guestUnknown = profile;
    // The sample holds an explicit false. Resetting it means "not known", which must stay distinct
    // from false in comparisons and in sets.
    guestUnknown.isAnonymous.reset();
    EXPECT_NE(guestUnknown, profile);
    EXPECT_EQ(QSet<User>({profile, guestUnknown}).size(), 2);
}

TEST(UserIdentityTest, UserWithoutUidHasNoStableId)
{
    User user = fullUser();
    EXPECT_EQ(user.id(), *user.uid);
    user.uid.reset();
    // Without a uid, two calls on the same object give two different ids. Code that needs a key
    // for such a user must read the id once and keep it.
    EXPECT_NE(user.id(), user.id());
    EXPECT_FALSE(user.id().isEmpty());
    User copy = user;
    // Equality cannot go through id() here, since the ids would differ on both sides; two users
    // that both lack a uid still compare equal.
    EXPECT_EQ(copy, user);
}

TEST(UserIdentityTest, AiAssistantIsFixedAndCannotBeAnAccount)
{
    const User &assistant = User::aiAssistant();
    // Comparing addresses shows that both calls hand out one shared object, not equal copies.
    EXPECT_EQ(&assistant, &User::aiAssistant());
    // An assertion, because the lines below dereference the uid.
    ASSERT_TRUE(assistant.uid.has_value());
    EXPECT_EQ(assistant.id(), *assistant.uid);
    EXPECT_TRUE(assistant.isAI);
    EXPECT_EQ(assistant.fullName, QStringLiteral("AI Assistant"));
    EXPECT_EQ(assistant.profileImageUrl, QStringLiteral("bot"));
    EXPECT_TRUE(assistant.phoneNumber.isEmpty());
    EXPECT_FALSE(assistant.isAnonymous.has_value());
    // Account uids are 28 letters and digits.
    const bool alphanumeric =
        std::all_of(assistant.uid->begin(), assistant.uid->end(), [](QChar c) { return c.isLetterOrNumber(); });
    // One character outside letters and digits, or any length other than 28, is enough to pass.
    EXPECT_FALSE(alphanumeric && assistant.uid->size() == 28);
}

TEST(RecordingSourceTest, LocalAndRemoteItemsOfOneRecordingAreOneItem)
{
    // The local record keeps the id "1700000000.5", which the remote sample also has, and differs
    // in file name, title and duration. None of these may take part in the comparison.
    Recording local = fullRecording();
    local.fileName = QStringLiteral("other.m4a");
    local.chatTitle = QStringLiteral("Local title");
    local.duration = 999;
    const RecordingSource localItem = RecordingSource::local(local);
    const RecordingSource remoteItem = RecordingSource::remote(fullRemoteRecording());

    EXPECT_EQ(localItem.id(), remoteItem.id());
    EXPECT_EQ(localItem, remoteItem);
    // Equal items must also hash alike, or the set below could hold both.
    EXPECT_EQ(qHash(localItem), qHash(remoteItem));
    EXPECT_EQ(QSet<RecordingSource>({localItem, remoteItem}).size(), 1);

    Recording another = fullRecording();
    another.id = QStringLiteral("different");
    EXPECT_FALSE(RecordingSource::local(another) == localItem);
}

TEST(RecordingSourceTest, ReadsTheHeldRecordWhateverTheCase)
{
    const RecordingSource local = RecordingSource::local(fullRecording());
    const RecordingSource remote = RecordingSource::remote(fullRemoteRecording());
    const RecordingSource document = RecordingSource::document(fullDocument());

    EXPECT_EQ(local.kind(), RecordingSource::Kind::local);
    EXPECT_EQ(remote.kind(), RecordingSource::Kind::remote);
    EXPECT_EQ(document.kind(), RecordingSource::Kind::document);
    // Asking for the held record gives null when the item holds another case, so the pointer has
    // to be checked before use.
    ASSERT_NE(document.asDocument(), nullptr);
    EXPECT_EQ(document.asLocal(), nullptr);
    EXPECT_EQ(remote.asRemote()->summary, fullRemoteRecording().summary);

    EXPECT_EQ(document.id(), QStringLiteral("document-1"));
    EXPECT_EQ(document.chatTitle(), QStringLiteral("Notes"));
    EXPECT_EQ(document.recordingInfo().fileName, QStringLiteral("notes.pdf"));
    // A document has no length of its own and reports 0 in the common recording form.
    EXPECT_EQ(document.recordingInfo().duration, 0);
    EXPECT_EQ(local.recordingInfo().duration, fullRecording().duration);
    EXPECT_EQ(remote.recordingInfo().duration, 0);

    Recording untitled = fullRecording();
    // A missing title stays missing at this level; no file name or date is put in its place.
    untitled.chatTitle.reset();
    EXPECT_FALSE(RecordingSource::local(untitled).chatTitle().has_value());
}

TEST(RecordingSourceTest, DescriptionNamesTheCaseButNoPrivateText)
{
    const QString text = RecordingSource::remote(fullRemoteRecording()).description();
    // The exact text pins the whole format: the case, the id and the file name, without the title,
    // summary or transcription that the sample also carries.
    EXPECT_EQ(text, QStringLiteral("remote(id: 1700000000.5, fileName: 1700000000.5.m4a)"));
    EXPECT_FALSE(text.contains(*fullRemoteRecording().transcription));
}

TEST(ChatModelTest, LinesDifferingOnlyInAuthorAreNotEqual)
{
    const ChatModel line{QStringLiteral("1"), false, QStringLiteral("Hi"), QStringLiteral("chat")};
    ChatModel reply = line;
    EXPECT_EQ(reply, line);
    reply.isAI = true;
    EXPECT_NE(reply, line);
}

TEST(UrlIdentityTest, IdentityIsTheEncodedAbsoluteText)
{
    // The space becomes %20 and the local path gains its scheme, so the identity is usable as
    // plain text. The web address below passes through with its query intact.
    EXPECT_EQ(urlIdentity(QUrl::fromLocalFile(QStringLiteral("/tmp/a b.m4a"))),
              QStringLiteral("file:///tmp/a%20b.m4a"));
    EXPECT_EQ(urlIdentity(QUrl(QStringLiteral("https://example.org/x?q=1"))),
              QStringLiteral("https://example.org/x?q=1"));
}
