// Study documents: a PDF or text file becomes a chat room of its own whose
// transcript message holds its text (or the AI's study notes). The text
// comes first: whatever fails leaves no room in the library and no copy.

#include "WorkflowGraph.h"
#include "fakes/FakeProviderTest.h"
#include "support/DocumentFixtures.h"
#include "support/WithServices.h"

#include "workflows/DocumentManager.h"

#include "models/ChatRoom.h"
#include "models/Message.h"
#include "models/RecordingSource.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/DocumentTextReader.h"
#include "services/StoreAccessRules.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

using namespace quorvel;

namespace {

using test::FakeReply;

QByteArray anthropicText(const char *text)
{
    return QByteArray(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")") + text
        + R"("}})";
}

FakeReply anthropicReply(const char *text)
{
    return FakeReply::stream()
        .sendEvent(anthropicText(text), "content_block_delta")
        .sendEvent(R"({"type":"message_stop"})", "message_stop");
}

class DocumentManagerTest : public test::WithServices<test::WorkflowGraph, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(store());
        uid = signUpAda()->uid();
        m_documents.emplace(store(), services().secrets());
    }
    void TearDown() override
    {
        m_documents.reset();
        WithServices::TearDown();
    }

    store::DocumentStore &store() { return services().store(); }
    static QString ai() { return User::aiAssistant().uid.value(); }
    QString pathOf(const QString &name) const { return m_outside.filePath(name); }

    std::vector<store::DocumentSnapshot> documents(const QString &collection)
    {
        return test::runTask(store().getDocuments(store::Query(collection))).documents();
    }
    QList<ChatRoom> rooms()
    {
        QList<ChatRoom> found;
        for (const store::DocumentSnapshot &room : documents(QString::fromLatin1(StorePaths::chatRooms)))
            found.append(ChatRoom::decode(room.data()));
        return found;
    }
    QList<Message> messagesOf(const QString &holder, const QString &chatId)
    {
        QList<Message> found;
        for (const store::DocumentSnapshot &copy : documents(StorePaths::messages(holder, chatId)))
            found.append(Message::decode(copy.data()));
        return found;
    }
    static QStringList copiesLeft()
    {
        return QDir(DocumentManager::documentsFolder()).entryList(QDir::Files | QDir::Hidden);
    }
    QString import(const QString &name, bool notes = false)
    {
        return test::runTask(documents().importStudyDocument(uid, pathOf(name), notes));
    }
    AppError importFailure(const QString &name, bool notes = false)
    {
        return failureOf(documents().importStudyDocument(uid, pathOf(name), notes));
    }
    DocumentManager &documents() { return *m_documents; }

    QString uid;

private:
    QTemporaryDir m_outside;
    std::optional<DocumentManager> m_documents;
};

TEST_F(DocumentManagerTest, ATextFileBecomesAChatRoomWithItsTextAsTheTranscript)
{
    test::writeFileBytes(pathOf("Cell biology.md"), "# Cells\nThe mitochondria makes energy.\n");

    const QString chatId = import("Cell biology.md");

    const QList<ChatRoom> found = rooms();
    ASSERT_EQ(found.size(), 1);
    const ChatRoom &room = found.first();
    EXPECT_EQ(room.id, chatId);
    EXPECT_EQ(room.participantIds, (QStringList{uid, ai()}));
    EXPECT_EQ(room.fileName, "Cell biology.md");
    EXPECT_EQ(room.chatTitle, "Cell biology") << "a title the library shows instead of a date";
    EXPECT_EQ(room.messageCount, 1);
    EXPECT_EQ(room.whoRead, QStringList{ai()});
    ASSERT_TRUE(room.recordingId);
    EXPECT_NE(*room.recordingId, chatId);

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().messageText, "# Cells\nThe mitochondria makes energy.\n");
    EXPECT_EQ(copies.first().analysisType, AnalysisType::transcription);
    EXPECT_EQ(copies.first().fromId, ai());
    EXPECT_EQ(copies.first().isRead, false);
    EXPECT_TRUE(messagesOf(ai(), chatId).isEmpty()) << "the assistant gets no copy";
    EXPECT_EQ(copiesLeft(), QStringList()) << "the import's copy is gone";
    EXPECT_TRUE(documents().progressLines().isEmpty());

    const QString again = import("Cell biology.md");
    EXPECT_NE(again, chatId) << "a second import is a second document";
    EXPECT_EQ(rooms().size(), 2);
}

TEST_F(DocumentManagerTest, APdfIsReadPageByPageWithProgressWhateverTheCaseOfItsExtension)
{
    test::writeTextPdf(pathOf("LECTURE.PDF"), {"Entropy always grows", "The second law"});
    QStringList shown;
    QObject::connect(&documents(), &DocumentManager::progressChanged, &documents(),
                     [&] { shown.append(documents().progressLines().join('|')); });

    const QString chatId = import("LECTURE.PDF");

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().messageText.contains("Entropy always grows"));
    EXPECT_TRUE(copies.first().messageText.contains("The second law"));
    EXPECT_TRUE(shown.contains("Reading “LECTURE.PDF”: page 2 of 2")) << shown.join('\n').toStdString();
    EXPECT_TRUE(documents().progressLines().isEmpty()) << "the line goes when the import ends";
}

TEST_F(DocumentManagerTest, ADocumentWithoutReadableTextLeavesNoRoomAndNoCopy)
{
    test::writeScannedPdf(pathOf("scan.pdf"), 2);
    test::writeFileBytes(pathOf("broken.pdf"), "%PDF-1.4 then nothing");
    test::writeFileBytes(pathOf("latin1.txt"), "Le\xe7on d'\xe9t\xe9");
    test::writeFileBytes(pathOf("empty.txt"), "");
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"scan.pdf", "scanned"}, {"broken.pdf", "Could not open PDF"}, {"latin1.txt", "not UTF-8"},
        {"empty.txt", "empty"},  {"missing.md", "could not"},
    };
    for (const auto &c : cases) {
        const AppError error = importFailure(c.name);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("“%1”").arg(c.name)))
            << "names its file: " << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(c.reason)) << error.description().toStdString();
    }
    EXPECT_TRUE(rooms().isEmpty()) << "no empty room";
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_TRUE(documents().progressLines().isEmpty());
}

TEST_F(DocumentManagerTest, WithoutAnAccountOrForAnotherKindOfFileNothingIsWritten)
{
    test::writeFileBytes(pathOf("notes.txt"), "words");
    test::writeFileBytes(pathOf("notes.rtf"), "{\\rtf1 words}");

    const AppError signedOut = failureOf(documents().importStudyDocument(QString(), pathOf("notes.txt"), false));
    EXPECT_EQ(signedOut.description(), "User not logged in");
    EXPECT_EQ(signedOut.code(), DocumentManager::notSignedIn);
    const AppError rtf = importFailure("notes.rtf");
    EXPECT_EQ(rtf.code(), DocumentManager::notStudyDocument);
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
}

TEST_F(DocumentManagerTest, StudyNotesAreStoredInPlaceOfTheText)
{
    test::writeFileBytes(pathOf("notes.txt"), "Osmosis moves water.");
    server.enqueue(anthropicReply("## Osmosis\\n- water moves"));

    const QString chatId = import("notes.txt", true);

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().messageText, "## Osmosis\n- water moves");
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject sent = server.requests().first().json();
    EXPECT_EQ(sent.value("model").toString(), "claude-sonnet-5-5");
    EXPECT_TRUE(QJsonDocument(sent).toJson().contains("Here's the document content:\\n\\nOsmosis moves water."));
}

TEST_F(DocumentManagerTest, AFailedOrEmptyNotesRequestIsAnErrorNeverStoredAsNotes)
{
    test::writeFileBytes(pathOf("notes.txt"), "Osmosis moves water.");
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    server.enqueue(FakeReply::json(500, QJsonObject{}));
    server.enqueue(FakeReply::stream().sendEvent(R"({"type":"message_stop"})", "message_stop"));

    const AppError failed = importFailure("notes.txt", true);
    EXPECT_TRUE(failed.description().startsWith("“notes.txt”")) << failed.description().toStdString();
    const AppError empty = importFailure("slides.pdf", true);
    EXPECT_EQ(empty.code(), DocumentManager::noStudyNotes);
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
}

TEST_F(DocumentManagerTest, TheTitleFromTheFileNamePassesTheLibrarysTitleRules)
{
    const struct
    {
        QString fileName;
        QString title;
    } cases[] = {
        {"Week 3.pdf", "Week 3"},
        {"   .txt", "Untitled document"},
        {"Line one\nline two.md", "Line one line two"},
        {QString(300, QLatin1Char('a')) + ".pdf", QString(119, QLatin1Char('a')) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        const QString title = DocumentManager::titleFor(c.fileName);
        EXPECT_EQ(title, c.title) << c.fileName.toStdString();
        EXPECT_TRUE(isUsableTitle(title, c.fileName)) << c.fileName.toStdString();
    }
}

} // namespace
