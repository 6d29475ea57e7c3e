// Study documents: a PDF or text file becomes a chat room of its own whose
// transcript message holds its text (or the AI's study notes). The text
// comes first: whatever fails leaves no room in the library and no copy.

#include "WorkflowGraph.h"
#include "fakes/FakeProviderTest.h"
#include "support/DocumentFixtures.h"
#include "support/HeldThreadPool.h"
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
#include "services/ImportProgress.h"
#include "services/StoreAccessRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <unistd.h>

using namespace quorvel;

namespace {

using test::FakeReply;

// The text goes into the JSON as it is, without escaping: a caller writes a line break as \\n, and
// a plain quote would break the event.
QByteArray anthropicText(const char *text)
{
    return QByteArray(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")") + text
        + R"("}})";
}

// A complete answer: one piece of text, then the event that ends the message.
FakeReply anthropicReply(const char *text)
{
    return FakeReply::stream()
        .sendEvent(anthropicText(text), "content_block_delta")
        .sendEvent(R"({"type":"message_stop"})", "message_stop");
}

// The PDF readers this test process runs: its children of that name.
QList<pid_t> pdfReaders()
{
    // Works through /proc, so on Linux only, and looks afresh at each call; a process id must be
    // kept by the caller if it is needed after the reader has ended.
    QList<pid_t> found;
    const QString parent = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // An entry that is no process, or a process that ended since the listing, can't be opened
        // and is passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, not ") ".
        const QString line = QString::fromUtf8(stat.readAll());
        // What follows the name begins with the state, then the parent: "812 (quorvel-pdf-tex) S
        // 640 ..." gives "S" and "640". The kernel cuts names to 15 characters, hence the
        // shortened one below. State Z is a process that has ended but was not yet waited for, and
        // doesn't count as running.
        const QStringList after = line.mid(line.lastIndexOf(QStringLiteral(") ")) + 2).split(u' ');
        if (line.contains(QStringLiteral("(quorvel-pdf-tex")) && after.value(1) == parent && after.value(0) != "Z")
            found.append(pid_t(entry.toInt()));
    }
    return found;
}

// Signs a user in and runs a DocumentManager against a real store and a fake AI server. The
// helpers read the store and the copies' folder directly, so a test sees what an import left
// behind and not what the manager reports. A test may end the manager early with endDocuments(),
// after which documents() must not be called.
class DocumentManagerTest : public test::WithServices<test::WorkflowGraph, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        // The base comes first, since the store and the secrets are taken from its services. The
        // access rules are in place before the sign-up, so that and everything after it runs under
        // them. The manager is made last, from all of these.
        WithServices::SetUp();
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(store());
        uid = signUpAda()->uid();
        m_documents.emplace(store(), services().secrets(), m_imports);
    }
    void TearDown() override
    {
        // The manager was built on the services' store, so it must end before they do. After
        // endDocuments() this does nothing.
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
    // Messages are kept apart for each holder, so one chat can have a copy for the user and none
    // for the assistant.
    QList<Message> messagesOf(const QString &holder, const QString &chatId)
    {
        QList<Message> found;
        for (const store::DocumentSnapshot &copy : documents(StorePaths::messages(holder, chatId)))
            found.append(Message::decode(copy.data()));
        return found;
    }
    static QStringList copiesLeft()
    {
        // Hidden files count too, so a leftover under a dotted name would be seen. A folder that
        // was never made gives an empty list.
        return QDir(DocumentManager::documentsFolder()).entryList(QDir::Files | QDir::Hidden);
    }
    // Runs an import for the signed-in user to its end and gives the chat's id; with `notes` the
    // AI's study notes are stored instead of the text.
    QString import(const QString &name, bool notes = false)
    {
        return test::runTask(documents().importStudyDocument(uid, pathOf(name), notes));
    }
    AppError importFailure(const QString &name, bool notes = false)
    {
        // The counterpart for an import that is expected to fail: it gives the error to look at.
        return failureOf(documents().importStudyDocument(uid, pathOf(name), notes));
    }
    DocumentManager &documents() { return *m_documents; }
    ImportProgress &imports() { return m_imports; }
    // What the program's end does to the manager.
    void endDocuments() { m_documents.reset(); }

    QString uid;

private:
    // The files to import lie here, apart from the folder the manager copies them into, so
    // copiesLeft() doesn't count them.
    QTemporaryDir m_outside;
    ImportProgress m_imports;
    // Optional, so that a test can end the manager while an import runs. Declared after the
    // progress it was given, so it is destroyed first.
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
    // Only the assistant has read the room, and the message below is unread, so the import shows
    // up as new to the user.
    EXPECT_EQ(room.whoRead, QStringList{ai()});
    ASSERT_TRUE(room.recordingId);
    // The document has an id of its own, distinct from the chat that shows it.
    EXPECT_NE(*room.recordingId, chatId);

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().messageText, "# Cells\nThe mitochondria makes energy.\n");
    EXPECT_EQ(copies.first().analysisType, AnalysisType::transcription);
    EXPECT_EQ(copies.first().fromId, ai());
    EXPECT_EQ(copies.first().isRead, false);
    EXPECT_TRUE(messagesOf(ai(), chatId).isEmpty()) << "the assistant gets no copy";
    EXPECT_EQ(copiesLeft(), QStringList()) << "the import's copy is gone";
    EXPECT_TRUE(imports().progressLines().isEmpty());

    // The same file again is not recognised as a duplicate: it gets a new chat beside the first.
    const QString again = import("Cell biology.md");
    EXPECT_NE(again, chatId) << "a second import is a second document";
    EXPECT_EQ(rooms().size(), 2);
}

TEST_F(DocumentManagerTest, APdfIsReadPageByPageWithProgressWhateverTheCaseOfItsExtension)
{
    test::writeTextPdf(pathOf("LECTURE.PDF"), {"Entropy always grows", "The second law"});
    QStringList shown;
    // The lines are gone once the import ends, so each change is recorded while it runs and
    // searched afterwards.
    QObject::connect(&imports(), &ImportProgress::progressChanged, &documents(),
                     [&] { shown.append(imports().progressLines().join('|')); });

    const QString chatId = import("LECTURE.PDF");

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().messageText.contains("Entropy always grows"));
    EXPECT_TRUE(copies.first().messageText.contains("The second law"));
    EXPECT_TRUE(shown.contains("Reading “LECTURE.PDF”: page 2 of 2")) << shown.join('\n').toStdString();
    EXPECT_TRUE(imports().progressLines().isEmpty()) << "the line goes when the import ends";
}

// A few kilobytes that inflate to 400 MB of text operators: the page's text
// would be read for half an hour, in ever more memory.
TEST_F(DocumentManagerTest, ABombPdfIsCancelledAtOnceItsReaderEndedAndNothingLeft)
{
    test::writeTextBombPdf(pathOf("bomb-text.pdf"), 400);
    test::StartedTask<QString> importing(documents().importStudyDocument(uid, pathOf("bomb-text.pdf"), false));
    // Waits until the reader's process exists; a cancel before that would stop the copying, which
    // another test covers.
    ASSERT_TRUE(test::processEventsUntil([] { return !pdfReaders().isEmpty(); }, 500));
    // The id is kept now, because after the cancel the process can no longer be looked up.
    const pid_t reader = pdfReaders().constFirst();
    ASSERT_EQ(imports().importsUnderWay().size(), 1);
    const QString documentId = imports().importsUnderWay().constFirst();
    // No page has been finished yet, so the line names the file without a page number.
    EXPECT_EQ(imports().progressLine(documentId), "Reading “bomb-text.pdf”…");

    QElapsedTimer sinceCancel;
    sinceCancel.start();
    imports().cancel(documentId);
    const AppError error = failureOf(importing);
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_TRUE(DocumentManager::isCancellation(error)) << error.description().toStdString();
    EXPECT_EQ(error.description(), "“bomb-text.pdf”: The import was cancelled.");
    // Signal 0 is not delivered, it only asks whether the process exists. An ended child that was
    // not waited for still exists, so this also shows that it was reaped.
    EXPECT_NE(::kill(reader, 0), 0) << "the reader's process is gone";
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_TRUE(imports().importsUnderWay().isEmpty());

    // A cancelled import must not leave the manager in a state that refuses or stops the next one.
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    EXPECT_FALSE(messagesOf(uid, import("slides.pdf")).isEmpty()) << "the next import runs as ever";
}

// The program's end waits for the thread pool, then ends the manager: neither
// may wait for a PDF being read.
TEST_F(DocumentManagerTest, TheProgramsEndNeverWaitsForAPdfBeingReadAndKillsItsReader)
{
    test::writeTextBombPdf(pathOf("bomb-text.pdf"), 400);
    test::StartedTask<QString> importing(documents().importStudyDocument(uid, pathOf("bomb-text.pdf"), false));
    ASSERT_TRUE(test::processEventsUntil([] { return !pdfReaders().isEmpty(); }, 500));
    const pid_t reader = pdfReaders().constFirst();

    // This blocks without handling events while the PDF is still being read. It returns true only
    // because the reading happens in a process of its own; a pool thread waiting for that process
    // would use up the 3 seconds.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(3000)) << "the reading holds no pool thread";
    endDocuments();
    // The end of the manager doesn't wait for the process to go, so the test gives it a moment and
    // handles events meanwhile.
    EXPECT_TRUE(test::processEventsUntil([&] { return ::kill(reader, 0) != 0; }, 300))
        << "the reader is killed with the manager";
    // The import's coroutine must still come to an end after its manager is gone, and not stay
    // suspended; which outcome it has is not checked here.
    EXPECT_TRUE(test::processEventsUntil([&] { return importing.isFinished(); }, 300));
}

// A picked, typed or dropped file may be a FIFO, or a link to one, or a
// device: refused at once as not a regular file, never waited on.
TEST_F(DocumentManagerTest, AFifoOrDeviceIsRefusedAtOnceThroughALinkToo)
{
    // Nothing writes to this pipe, so opening it for reading in the ordinary way would block and
    // hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pathOf("pipe")).constData(), 0600), 0);
    // The links carry extensions an import accepts, so the name alone does not refuse them and
    // what they point to has to be looked at. Both the PDF and the text way are covered.
    ASSERT_TRUE(QFile::link(pathOf("pipe"), pathOf("slides.pdf")));
    ASSERT_TRUE(QFile::link(pathOf("pipe"), pathOf("linked.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pathOf("fifo.md")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), pathOf("device.txt")));
    for (const char *name : {"slides.pdf", "linked.txt", "fifo.md", "device.txt"}) {
        const AppError error = importFailure(name);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("“%1”").arg(name)))
            << error.description().toStdString();
        EXPECT_TRUE(error.description().contains("not a regular file")) << error.description().toStdString();
        // The message gives the reason in words, without the system's own text for an invalid
        // argument.
        EXPECT_FALSE(error.description().contains(qt_error_string(EINVAL))) << error.description().toStdString();
    }
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_TRUE(imports().progressLines().isEmpty());
}

// The copy of a large document takes a while: it has its line and Cancel,
// and the program's end stops it rather than wait for it. The pool's
// threads are held so that the copy is still to come when it is stopped.
TEST_F(DocumentManagerTest, TheCopyHasItsLineAndStopsForCancelOrTheProgramsEnd)
{
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    // The order matters: the second round ends the manager for good, so Cancel has to be tried
    // first.
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program's end" : "Cancel");
        // Made before the import starts, so the copy can't run until the release below.
        test::HeldThreadPool held;
        test::StartedTask<QString> importing(documents().importStudyDocument(uid, pathOf("slides.pdf"), false));
        // The line is there as soon as the import is started, before a thread has taken up the
        // copy.
        EXPECT_EQ(imports().progressLines(), QStringList{"Copying “slides.pdf”…"});
        if (programEnds)
            endDocuments();
        else
            imports().cancel(imports().importsUnderWay().value(0));
        // Released only after the stop, so the copy finds itself cancelled when its turn comes.
        // Without the release the wait for the pool would time out.
        held.release();
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        // Both ways of stopping give the same kind of error, so a caller can tell them from a real
        // failure by one check.
        const AppError error = failureOf(importing);
        EXPECT_TRUE(DocumentManager::isCancellation(error)) << error.description().toStdString();
        EXPECT_EQ(copiesLeft(), QStringList());
    }
    EXPECT_TRUE(rooms().isEmpty());
}

// Each import's line keeps its place: lines are in the order the imports
// began, so one that ends never swaps the lines below it.
TEST_F(DocumentManagerTest, ProgressLinesAreInTheOrderTheImportsBegan)
{
    // With the threads held, all five imports stay at copying and their lines can be compared
    // together.
    test::HeldThreadPool held;
    std::vector<std::unique_ptr<test::StartedTask<QString>>> started;
    QStringList expected;
    // The names are out of alphabetical order, so lines sorted by name would fail the comparison.
    for (const QString name : {"c.md", "a.md", "d.md", "b.md", "e.md"}) {
        test::writeFileBytes(pathOf(name), "words");
        // Each task is held by pointer and so keeps its address while the vector grows.
        started.push_back(
            std::make_unique<test::StartedTask<QString>>(documents().importStudyDocument(uid, pathOf(name), false)));
        expected.append(QStringLiteral("Copying “%1”…").arg(name));
    }
    EXPECT_EQ(imports().progressLines(), expected);
    imports().cancel(imports().importsUnderWay().value(1));
    held.release();
    // Finished means ended in either way: one import was cancelled and the others run on.
    for (const auto &importing : started)
        ASSERT_TRUE(test::processEventsUntil([&] { return importing->isFinished(); }, 5000));
    EXPECT_TRUE(imports().progressLines().isEmpty());
}

TEST_F(DocumentManagerTest, ADocumentWithoutReadableTextLeavesNoRoomAndNoCopy)
{
    test::writeScannedPdf(pathOf("scan.pdf"), 2);
    test::writeFileBytes(pathOf("broken.pdf"), "%PDF-1.4 then nothing");
    // In UTF-8 the byte E7 opens a sequence of three, but an "o" follows it, so the file can't be
    // decoded and must not be stored with wrong letters.
    test::writeFileBytes(pathOf("latin1.txt"), "Le\xe7on d'\xe9t\xe9");
    test::writeFileBytes(pathOf("empty.txt"), "");
    // The last row's file is never written, so it stands for a file that is gone by the time it is
    // imported.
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
    EXPECT_TRUE(imports().progressLines().isEmpty());
}

TEST_F(DocumentManagerTest, WithoutAnAccountOrForAnotherKindOfFileNothingIsWritten)
{
    test::writeFileBytes(pathOf("notes.txt"), "words");
    test::writeFileBytes(pathOf("notes.rtf"), "{\\rtf1 words}");

    // The file itself could be imported, so the empty user id is the only thing that can refuse
    // it.
    const AppError signedOut = failureOf(documents().importStudyDocument(QString(), pathOf("notes.txt"), false));
    EXPECT_EQ(signedOut.description(), "User not logged in");
    EXPECT_EQ(signedOut.code(), DocumentManager::notSignedIn);
    // Here the user is signed in and the extension is what refuses, with a code of its own.
    const AppError rtf = importFailure("notes.rtf");
    EXPECT_EQ(rtf.code(), DocumentManager::notStudyDocument);
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
}

// The size is looked at before anything is copied or read: where no copy
// could be made, a large text file is still refused for its size.
TEST_F(DocumentManagerTest, ATextFileLargerThanTheLimitIsRefusedBeforeItIsCopied)
{
    QFile sparse(pathOf("dump.txt"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(sparse.resize(DocumentTextReader::maxTextBytes + 1)); // no byte written: a sparse file
    sparse.close();
    QDir(DocumentManager::documentsFolder()).removeRecursively();
    // With a file in the folder's place no copy can be made, so an import that copied first would
    // end with another code than tooLarge.
    test::writeFileBytes(DocumentManager::documentsFolder(), "a file where the copies' folder would be");

    for (const bool notes : {false, true}) {
        const AppError error = importFailure("dump.txt", notes);
        EXPECT_EQ(error.code(), DocumentTextReader::tooLarge) << error.description().toStdString();
        EXPECT_TRUE(error.description().startsWith("“dump.txt”: The file is larger than 10 MB"))
            << error.description().toStdString();
    }
    EXPECT_TRUE(rooms().isEmpty());
    // The size also comes before the request for notes, which would otherwise send the text to the
    // AI server.
    EXPECT_TRUE(server.requests().isEmpty()) << "no study notes were asked for";
}

// The reader takes up to 10 MB of text, a stored document 1 MiB: a text
// between the two is refused with the store's limit before any room is
// made, so nothing of it is left half-stored.
TEST_F(DocumentManagerTest, ATextLargerThanADocumentHoldsIsRefusedWithTheLimitAndLeavesNothing)
{
    // 1'200'000 bytes pass the reader's 10 MB but exceed the 1'048'576 a document holds. The
    // message counts in decimal units, hence 1.2 MB.
    test::writeFileBytes(pathOf("long.txt"), QByteArray(1'200'000, 'a'));
    const AppError error = importFailure("long.txt");
    EXPECT_EQ(error.code(), DocumentManager::textTooLarge) << error.description().toStdString();
    EXPECT_TRUE(error.description().startsWith("“long.txt”: Its text comes to 1.2 MB, more than the 1 MiB"))
        << error.description().toStdString();
    // Looks at the raw collection, so that a room stored only in part would be seen too.
    EXPECT_TRUE(documents(QString::fromLatin1(StorePaths::chatRooms)).empty()) << "no room, listed or not";
    EXPECT_EQ(copiesLeft(), QStringList());
}

// A crash during an import leaves its private copy: the next start removes
// it, never a copy an import of this run is using, nor a file of another name.
TEST_F(DocumentManagerTest, AStartRemovesTheCopiesInterruptedImportsLeftAndNothingElse)
{
    // No import has run yet, so the folder may not exist.
    QDir().mkpath(DocumentManager::documentsFolder());
    const QString folder = DocumentManager::documentsFolder() + "/";
    // The three files differ in one respect at a time: this one has a copy's name and is old, the
    // next is as old but has another name, and the third has a copy's name but was just written.
    // Only name and age together make a copy abandoned.
    const QString abandoned = folder + "7D1E2F30-4A5B-4C6D-8E7F-8091A2B3C4D5.pdf";
    const QString oldOther = folder + "notes.txt";
    const QString running = folder + "0F1E2F30-4A5B-4C6D-8E7F-8091A2B3C4D5.txt";
    for (const QString &path : {abandoned, oldOther, running})
        test::writeFileBytes(path, "copied");
    for (const QString &path : {abandoned, oldOther}) {
        QFile old(path);
        // A file's time can only be set while it is open; this mode leaves the content as it is.
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    test::runTask(documents().removeAbandonedCopies());

    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(oldOther));
    EXPECT_TRUE(QFile::exists(running));
}

TEST_F(DocumentManagerTest, StudyNotesAreStoredInPlaceOfTheText)
{
    test::writeFileBytes(pathOf("notes.txt"), "Osmosis moves water.");
    // The doubled backslash reaches the server's JSON as an escape, so the stored notes have a
    // real line break.
    server.enqueue(anthropicReply("## Osmosis\\n- water moves"));

    const QString chatId = import("notes.txt", true);

    const QList<Message> copies = messagesOf(uid, chatId);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().messageText, "## Osmosis\n- water moves");
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject sent = server.requests().first().json();
    EXPECT_EQ(sent.value("model").toString(), "claude-sonnet-5-5");
    // The JSON is searched as text, where line breaks are escaped, which is why the expected words
    // hold them as \\n.
    EXPECT_TRUE(QJsonDocument(sent).toJson().contains("Here's the document content:\\n\\nOsmosis moves water."));
}

TEST_F(DocumentManagerTest, AFailedOrEmptyNotesRequestIsAnErrorNeverStoredAsNotes)
{
    test::writeFileBytes(pathOf("notes.txt"), "Osmosis moves water.");
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    // The replies are used in the order they are queued: the error answers the first import, the
    // stream without any text the second.
    server.enqueue(FakeReply::json(500, QJsonObject{}));
    server.enqueue(FakeReply::stream().sendEvent(R"({"type":"message_stop"})", "message_stop"));

    const AppError failed = importFailure("notes.txt", true);
    EXPECT_TRUE(failed.description().startsWith("“notes.txt”")) << failed.description().toStdString();
    const AppError empty = importFailure("slides.pdf", true);
    // The second request succeeded, so only a check of its text can refuse it; without one an
    // empty message would be stored as notes.
    EXPECT_EQ(empty.code(), DocumentManager::noStudyNotes);
    EXPECT_TRUE(rooms().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
}

TEST_F(DocumentManagerTest, TheTitleFromTheFileNamePassesTheLibrarysTitleRules)
{
    // Only the last extension is cut, so "exe" stays visible. A line break and the character that
    // reverses the reading direction each become a space. A name of spaces gets a fixed title, and
    // 300 letters are cut to 119 and an ellipsis, 120 characters in all.
    const struct
    {
        QString fileName;
        QString title;
    } cases[] = {
        {"Week 3.pdf", "Week 3"},
        {"   .txt", "Untitled document"},
        {"Line one\nline two.md", "Line one line two"},
        {"invoice\u202Efdp.exe.md", "invoice fdp.exe"},
        {QString(300, QLatin1Char('a')) + ".pdf", QString(119, QLatin1Char('a')) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        const QString title = DocumentManager::titleFor(c.fileName);
        EXPECT_EQ(title, c.title) << c.fileName.toStdString();
        // The title must also pass the library's own check, or the library might not show it for
        // the room.
        EXPECT_TRUE(isUsableTitle(title, c.fileName)) << c.fileName.toStdString();
    }
}

} // namespace
