// What the recording window's tabs, details panel and toolbar show and do.

#include "RecordingWindowFixture.h"

#include "app/recording/RecordingDetailsPanelModel.h"
#include "app/recording/RecordingToolbarModel.h"
#include "app/recording/SummaryTabModel.h"
#include "app/recording/TranscriptTabModel.h"
#include "models/ByteCountFormat.h"
#include "models/StorePaths.h"
#include "models/Term.h"
#include "models/User.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "support/FileModes.h"
#include "support/RunTask.h"
#include "support/ScopedUmask.h"
#include "transcription/ModelSettings.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

// The four models are plain members that live for the whole test, while the box they look at is
// replaced by show(). A test puts its recording, room and messages in place first, then calls
// show() and reads the models.
class RecordingWindowTabsTest : public test::RecordingWindowFixture
{
protected:
    // Builds a new box for the given id and points all four models at it. With bind set, the
    // fixture's appear() is run on the box as well; the tests that expect content from the store
    // pass true, those about local files and settings pass false. The returned reference is valid
    // until the next show() or TearDown().
    RecordingDetailBox &show(const QString &id, bool bind)
    {
        // The new box is built before the assignment destroys the old one, so a reference kept
        // from an earlier show() dangles from here on.
        m_box = std::make_unique<RecordingDetailBox>();
        m_box->setServices(&services());
        m_box->setManager(&manager());
        m_box->setSession(m_session);
        m_box->setSourceId(id);
        // The models are attached after the box has its services, manager, session and source, so
        // none of them starts from a half-configured box.
        m_transcript.setBox(m_box.get());
        m_summary.setBox(m_box.get());
        m_details.setBox(m_box.get());
        m_toolbar.setBox(m_box.get());
        if (bind)
            appear(*m_box);
        return *m_box;
    }

    // Reads the message from the signed-in user's copy in the store, past the models, so that a
    // test can tell what was saved from what the tab shows. The message must exist and have its
    // text field, since at() does not supply a default.
    QString storedText(const QString &chatId, const QString &messageId)
    {
        const store::DocumentSnapshot copy =
            test::runTask(services().store().getDocument(StorePaths::message(m_uid, chatId, messageId)));
        return copy.data().at("messageText").toString();
    }

    void TearDown() override
    {
        // The box holds pointers to the fixture's services and manager, so it has to go while they
        // still exist; the fixture's own TearDown() comes last.
        m_box.reset();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // Null until the first show(), and again once TearDown() has run.
    std::unique_ptr<RecordingDetailBox> m_box;
    TranscriptTabModel m_transcript;
    SummaryTabModel m_summary;
    RecordingDetailsPanelModel m_details;
    RecordingToolbarModel m_toolbar;
};

TEST_F(RecordingWindowTabsTest, TheSummaryBlockSaysWhyThereIsNoSummary)
{
    ASSERT_TRUE(signIn());
    // The rows cover a usable summary, a whitespace-only one beside a transcript, and neither
    // summary nor transcript. The s3 row has to stay last, because the checks after the loop use
    // the box it leaves behind.
    const struct
    {
        const char *id;
        std::optional<QString> roomSummary;
        const char *transcript;
        bool hasAudio;
        SummaryTabModel::Block block;
        const char *shown;
    } cases[] = {
        {"s1", QStringLiteral("**Ship** on Monday."), "text", false, SummaryTabModel::Block::Summary,
         "**Ship** on Monday."},
        {"s2", QStringLiteral("  \n\t"), "text", false, SummaryTabModel::Block::NoSummary, ""},
        {"s3", std::nullopt, nullptr, false, SummaryTabModel::Block::NotTranscribed, ""},
    };
    for (const auto &c : cases) {
        addRecording(c.id);
        const QString chatId = addRoom(c.id, std::nullopt, c.roomSummary);
        // A null transcript adds no message, and that is what makes s3 NotTranscribed where s2 is
        // NoSummary.
        if (c.transcript)
            addMessage(chatId, "t", c.transcript, AnalysisType::transcription);
        show(c.id, true);
        // A blank summary is none: the room is summarised again first.
        ASSERT_TRUE(settleUntil([&] { return !m_box->work()->isGeneratingSummaryAndTitle(); })) << c.id;
        EXPECT_EQ(m_summary.block(), c.block) << c.id;
        // The text keeps its Markdown marks as stored, while the whitespace of s2 comes out as an
        // empty string.
        EXPECT_EQ(m_summary.summaryText(), c.shown) << c.id;
    }
    // The window found the audio at once; without it the tab says where it is.
    m_box->work()->setAudioURL(QUrl());
    // Box s3 still has no transcript, so the wording here depends on the audio URL alone.
    EXPECT_TRUE(m_summary.notTranscribedDescription().contains("lives on the device"));
    m_box->work()->setAudioURL(QUrl::fromLocalFile(manager().recordingsFolder() + "/s3.m4a"));
    EXPECT_EQ(m_summary.notTranscribedDescription(), "Transcribe this recording to generate its summary.");
    EXPECT_TRUE(m_box->canTranscribeHere());
}

// A study document is listed from its chat room like a recording known from
// its room; the window shows it as a document: a length of 0:00, no audio,
// no transcription model, and states that speak of its text.
TEST_F(RecordingWindowTabsTest, ADocumentIsShownAsADocumentNotAsARecording)
{
    ASSERT_TRUE(signIn());
    enum class Kind { Local, Remote, Document };
    // The document row has to stay last, since the two checks after the loop read the box it
    // leaves behind. The empty title is shared by the transcript tab and the summary tab, so both
    // are compared with the same column.
    const struct
    {
        const char *id;
        Kind kind;
        const char *duration;
        bool offersModelChoice;
        const char *emptyTitle;
        const char *emptyDescription;
        const char *noSummaryDescription;
        const char *audio;
        const char *dateTitle;
    } cases[] = {
        {"local", Kind::Local, "0:01", true, "Not transcribed yet",
         "Its audio is on this computer, so it can be transcribed here.",
         "The summary is generated automatically after transcription.", "On this computer", "Recorded"},
        {"remote", Kind::Remote, "0:00", true, "Not transcribed yet",
         "The audio file lives on the device that recorded it. Record or import here to transcribe on this "
         "computer.",
         "The summary is generated automatically after transcription.", "On another device", "Recorded"},
        {"document", Kind::Document, "0:00", false, "No text", "The chat of this document holds no text to show.",
         "The summary is generated automatically from the document's text.", "", "Imported"},
    };
    for (const auto &c : cases) {
        // Remote and Document are known from their chat room alone, which is why their expected
        // length is 0:00 and not the 0:01 of the local file.
        if (c.kind == Kind::Local)
            addRecording(c.id);
        const QString chatId = addRoom(c.id, std::nullopt, std::nullopt);
        // The file name on the room is the one thing that sets this case up differently from
        // Remote, so isDocument() has to follow from it.
        if (c.kind == Kind::Document)
            test::runTask(services().store().updateDocument(StorePaths::chatRoom(chatId),
                                                            {{QStringLiteral("fileName"), store::Value("Notes.pdf")}}));
        // The list is refreshed after the room is complete, file name included, so that show() can
        // find the source by its id even where no local recording exists.
        test::runTask(manager().refreshRecordings(false, true));
        show(c.id, true);
        ASSERT_TRUE(m_box->hasSource()) << c.id;
        if (c.kind == Kind::Local) {
            // The audio location is set by hand for the local case; the other two keep what the
            // box found by itself and must read "On another device" or nothing.
            m_box->work()->setAudioURL(QUrl::fromLocalFile(manager().recordingsFolder() + "/local.m4a"));
        }
        EXPECT_EQ(m_box->isDocument(), c.kind == Kind::Document) << c.id;
        EXPECT_EQ(m_box->durationText(), c.duration) << c.id;
        EXPECT_EQ(m_transcript.offersModelChoice(), c.offersModelChoice) << c.id;
        EXPECT_EQ(m_transcript.body(), TranscriptTabModel::Body::Empty) << c.id;
        EXPECT_EQ(m_transcript.emptyTitle(), c.emptyTitle) << c.id;
        EXPECT_EQ(m_transcript.emptyDescription(), c.emptyDescription) << c.id;
        EXPECT_EQ(m_summary.block(), SummaryTabModel::Block::NotTranscribed) << c.id;
        EXPECT_EQ(m_summary.notTranscribedTitle(), c.emptyTitle) << c.id;
        EXPECT_EQ(m_summary.noSummaryDescription(), c.noSummaryDescription) << c.id;
        EXPECT_EQ(m_details.audioText(), c.audio) << c.id;
        EXPECT_EQ(m_details.dateTitle(), c.dateTitle) << c.id;

        // With its text the tab shows it, still without a model to choose.
        addMessage(chatId, "t", "Chapter one.", AnalysisType::transcription);
        // The message is added while the box is already shown and show() is not called again, so
        // the body has to move from Empty to Transcript through the delivered update.
        deliver();
        EXPECT_EQ(m_transcript.body(), TranscriptTabModel::Body::Transcript) << c.id;
        EXPECT_EQ(m_transcript.offersModelChoice(), c.offersModelChoice) << c.id;
    }
    EXPECT_FALSE(m_box->canTranscribeHere()) << "nothing to transcribe in a document";
    EXPECT_EQ(m_summary.notTranscribedDescription(), "The chat of this document holds no text to summarise.");
}

TEST_F(RecordingWindowTabsTest, PhotosAreTheRecordingsFilesInOrderUpToTheFirstGap)
{
    addRecording("alpha");
    // Index 2 is left out. The scan takes 0 and 1 and stops at the gap, so the existing file 3 is
    // not listed and the size is 2.
    for (int index : {0, 1, 3}) {
        QFile photo(manager().sessionPhotoPath("alpha", index));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("jpeg");
    }
    show("alpha", false);
    ASSERT_EQ(m_summary.photos().size(), 2);
    EXPECT_EQ(m_summary.photos().at(1).toLocalFile(), manager().sessionPhotoPath("alpha", 1));
    // With photo 0 gone the gap is at the very start. The list already read stays at two entries
    // until loadPhotos() scans again, and then it is empty although files 1 and 3 are still on
    // disk.
    QFile::remove(manager().sessionPhotoPath("alpha", 0));
    EXPECT_EQ(m_summary.photos().size(), 2) << "read only when asked";
    m_summary.loadPhotos();
    EXPECT_TRUE(m_summary.photos().isEmpty());
}

TEST_F(RecordingWindowTabsTest, TheFileSizeIsTheLocatedFilesAboveZero)
{
    addRecording("alpha");
    const QString empty = manager().recordingsFolder() + "/empty.m4a";
    // Opening for writing creates the file with zero bytes; the temporary QFile closes it at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString full = manager().recordingsFolder() + "/alpha.m4a";
    // No location, a zero-byte file and a missing file all give an empty text, so the panel has no
    // "0 bytes" to show. The expected size goes through the same formatter, so the test fixes
    // which file is measured and not how the number is worded.
    const struct
    {
        QString path;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {empty, QString()},
        {full, formatByteCount(QFileInfo(full).size())},
        {manager().recordingsFolder() + "/missing.m4a", QString()},
    };
    show("alpha", false);
    for (const auto &c : cases) {
        // An empty path becomes a default QUrl, the state of a box whose audio was not located.
        m_box->work()->setAudioURL(c.path.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.path));
        EXPECT_EQ(m_details.fileSizeText(), c.expected) << c.path.toStdString();
    }
}

TEST_F(RecordingWindowTabsTest, ThePanelListsOthersAndCountsEveryMessageButTheTranscript)
{
    ASSERT_TRUE(signIn());
    addUser("bobuid", "Bob Stone");
    addUser("caruid", "Cara Lind");
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("S."), {"bobuid", "caruid"});
    addMessage(chatId, "t", "transcript", AnalysisType::transcription);
    addMessage(chatId, "a1", "minutes", AnalysisType::meetingMinutes);
    addMessage(chatId, "a2", "answer", AnalysisType::defaultType);
    // A message without any type counts as an analysis too, so only the transcription type is left
    // out: five messages minus one give 4.
    addMessage(chatId, "a3", "untyped", std::nullopt);
    addMessage(chatId, "a4", "{\"actionItems\": []}", AnalysisType::actionItems);
    show("alpha", true);
    // The names come from the participants' profiles, which arrive after show() has returned, so
    // the list is waited for.
    test::processEventsUntil([&] { return m_details.sharedWithNames().size() == 2; }, 300);
    EXPECT_EQ(m_details.sharedWithNames(), (QStringList{"Bob Stone", "Cara Lind"}));
    EXPECT_EQ(m_details.analysisCount(), 4);
    EXPECT_EQ(m_details.audioText(), "On this computer");
    EXPECT_TRUE(m_details.hasChat());

    addRecording("beta");
    // No further participants are passed, so the room holds just the user and the assistant, and
    // neither may be named.
    addRoom("beta", std::nullopt, QStringLiteral("S."));
    show("beta", true);
    EXPECT_EQ(m_details.sharedWithText(), "") << "only the user and the assistant";
}

// Whoever takes part in the room has the recording, whether or not their
// profile can be read; what the panel last announced is the list as it ends.
TEST_F(RecordingWindowTabsTest, SharedWithNamesEveryOtherParticipantOfTheRoom)
{
    ASSERT_TRUE(signIn());
    addUser("bobuid", "Bob Stone");
    addUser("caruid", "Cara Lind");
    addRecording("alpha");
    // No profile is added for "ghostuid", so it can only appear as a placeholder. It comes first
    // in the room and must keep that place in the text, ahead of Bob.
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("S."), {"ghostuid", "bobuid"});
    show("alpha", true);
    // Waits for a name that only a read profile can give; the placeholder would not show that the
    // profiles have arrived.
    ASSERT_TRUE(test::processEventsUntil([&] { return m_details.sharedWithNames().contains("Bob Stone"); }, 300));
    EXPECT_EQ(m_details.sharedWithText(), "Unknown participant, Bob Stone");

    QString announced;
    // Each signal overwrites the captured text, so at the end it holds what the panel said at its
    // last announcement. A list that changed afterwards without a signal would differ from it.
    QObject::connect(&m_details, &RecordingDetailsPanelModel::changed, [&] { announced = m_details.sharedWithText(); });
    // The participants field is written as a whole, so the user, the assistant and the earlier
    // members are repeated and only "caruid" is new.
    const store::Array shared{m_uid, User::aiAssistant().uid.value(), "ghostuid", "bobuid", "caruid"};
    test::runTask(
        services().store().updateDocument(StorePaths::chatRoom(chatId), {{QStringLiteral("participantIds"), shared}}));
    ASSERT_TRUE(test::processEventsUntil([&] { return m_details.sharedWithNames().contains("Cara Lind"); }, 300));
    EXPECT_EQ(announced, "Unknown participant, Bob Stone, Cara Lind");
}

TEST_F(RecordingWindowTabsTest, ATermIsFiledWithTheCurrentGroupAndNoneClearsIt)
{
    ASSERT_TRUE(signIn());
    Term term;
    term.name = QStringLiteral("Spring");
    term.startDate = QDateTime::currentDateTimeUtc();
    term.endDate = term.startDate.addDays(90);
    test::runTask(services().store().setDocument(StorePaths::term(m_uid, "spring"), term.encode()));
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("S."));
    test::runTask(services().store().updateDocument(StorePaths::chatRoom(chatId),
                                                    {{QStringLiteral("taskId"), store::Value("g1")}}));
    show("alpha", true);
    // The user's terms arrive after show(), so the test waits until the panel has them before it
    // assigns one by id.
    ASSERT_TRUE(test::processEventsUntil([&] { return m_details.hasTerms(); }, 500));
    QSignalSpy assigned(&m_details, &RecordingDetailsPanelModel::termAssigned);

    // Fetches the room again on each call, so it sees the store and not the panel. A missing field
    // is returned as a null value, which means that a removed term and one stored as null both
    // count as cleared.
    const auto roomField = [&](const char *key) {
        const store::DocumentSnapshot room =
            test::runTask(services().store().getDocument(StorePaths::chatRoom(chatId)));
        const auto found = room.data().find(QString::fromLatin1(key));
        return found == room.data().end() ? store::Value() : found->second;
    };
    m_details.assignTerm("spring");
    ASSERT_TRUE(test::processEventsUntil([&] { return assigned.size() == 1; }, 500));
    EXPECT_EQ(roomField("termId").toString(), "spring");

    // The empty id is how "None" is passed to the panel. It must not reach the store as an empty
    // string.
    m_details.assignTerm("");
    // The spy is not cleared in between, so the second assignment is complete at a count of two.
    ASSERT_TRUE(test::processEventsUntil([&] { return assigned.size() == 2; }, 500));
    EXPECT_TRUE(roomField("termId").isNull()) << "None leaves no term, never \"\"";
}

TEST_F(RecordingWindowTabsTest, ASavedEditIsShownAtOnceAndStoredAsTyped)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("S."));
    addMessage(chatId, "t1", "first take", AnalysisType::transcription);
    show("alpha", true);
    ASSERT_EQ(m_transcript.body(), TranscriptTabModel::Body::Transcript);
    ASSERT_TRUE(m_transcript.canEdit());

    // An edit is abandoned first, so that the next one would show "abandoned" if the draft
    // outlived cancelEdit().
    m_transcript.beginEdit();
    m_transcript.setDraft("abandoned");
    m_transcript.cancelEdit();
    m_transcript.beginEdit();
    EXPECT_EQ(m_transcript.draft(), "first take") << "a new edit starts from the transcript";
    EXPECT_EQ(m_transcript.body(), TranscriptTabModel::Body::Editor);

    // The spaces and the line break at the ends are there to catch trimming anywhere on the way to
    // the store and back.
    m_transcript.setDraft(" second take \n");
    m_transcript.saveEdit();
    EXPECT_FALSE(m_transcript.isEditing());
    // No events have been processed since saveEdit(), so this text comes from the save itself and
    // not from the store's update.
    EXPECT_EQ(m_transcript.transcriptText(), " second take \n") << "shown at once";
    ASSERT_TRUE(test::processEventsUntil([&] { return !m_transcript.isSaving(); }, 500));
    EXPECT_TRUE(m_transcript.saveError().isEmpty());
    EXPECT_EQ(storedText(chatId, "t1"), " second take \n");
    // The store's own update is let through after the save, and it must not replace the text with
    // anything else.
    deliver();
    EXPECT_EQ(m_transcript.transcriptText(), " second take \n");
}

TEST_F(RecordingWindowTabsTest, TheTranscriptNamesTheModelThatMadeIt)
{
    ASSERT_TRUE(signIn());
    // The stored origin is turned into a display name and not printed as it is:
    // "openai_whisper-tiny.en" becomes "Whisper tiny.en", and "Groq Whisper Large v3 Turbo"
    // becomes "Groq Whisper V3 Turbo". A transcript without an origin names no model at all.
    const struct
    {
        const char *recording;
        std::optional<TranscriptOrigin> origin;
        const char *madeBy;
    } cases[] = {
        {"ondevice", TranscriptOrigin::onDevice(QStringLiteral("openai_whisper-tiny.en")),
         "Transcribed on this computer with Whisper tiny.en"},
        {"openai", TranscriptOrigin::cloud(QStringLiteral("OpenAI")), "Transcribed with OpenAI Transcribe"},
        {"groq", TranscriptOrigin::cloud(QStringLiteral("Groq Whisper Large v3 Turbo")),
         "Transcribed with Groq Whisper V3 Turbo"},
        {"older", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        addRecording(c.recording);
        const QString chatId = addRoom(c.recording, std::nullopt, QStringLiteral("S."));
        addMessage(chatId, c.recording, "We ship on Monday.", AnalysisType::transcription, c.origin);
        show(c.recording, true);
        ASSERT_EQ(m_transcript.body(), TranscriptTabModel::Body::Transcript) << c.recording;
        EXPECT_EQ(m_transcript.madeByText(), c.madeBy) << c.recording;
    }
}

TEST_F(RecordingWindowTabsTest, TheHeaderNamesTheOnDeviceModelWhileOnDeviceTranscriptionIsOn)
{
    addRecording("alpha");
    show("alpha", false);
    services().modelSettings().setSelectedModel(QStringLiteral("openai_whisper-tiny.en"));
    // The switch is put to off before the spy is attached, so that turning it on is a real change
    // and the signals counted stem from it.
    services().modelSettings().setDefaultLocalModel(false);
    QSignalSpy changed(&m_transcript, &TranscriptTabModel::changed);
    services().modelSettings().setDefaultLocalModel(true);
    EXPECT_EQ(m_transcript.onDeviceModelName(), "Whisper tiny.en");
    EXPECT_FALSE(changed.isEmpty());
    services().modelSettings().setDefaultLocalModel(false);
    EXPECT_EQ(m_transcript.onDeviceModelName(), "") << "the cloud service's picker is shown";
}

// Before "Transcribe" is pressed the tab says where the audio will go: this
// computer on a fresh install, and still after a key is set (for summaries,
// say); the chosen service once the user turned the on-device switch off.
TEST_F(RecordingWindowTabsTest, TheTranscribeButtonSaysWhereTheAudioGoes)
{
    const QString config = ProviderSettings::defaultConfigFilePath();
    // A fresh install has no provider file, so one left from elsewhere is removed first. The last
    // line of the test removes it again, so that the key does not reach other tests.
    QFile::remove(config);
    addRecording("alpha");
    RecordingDetailBox &box = show("alpha", false);
    ASSERT_TRUE(box.work());
    // Checks the button and the model name in the header together, because they must agree: a
    // model is named exactly when the audio stays on this computer. The step text is added to the
    // output of a failing check, since the same lines run for five situations.
    const auto expectShown = [&](const char *button, bool onDevice, const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(box.transcribeText(), button);
        EXPECT_EQ(m_transcript.onDeviceModelName().isEmpty(), !onDevice);
    };
    expectShown("Transcribe on this computer", true, "fresh install");
    // QFile does not create folders, so the one for the config file is made first.
    QDir().mkpath(QFileInfo(config).path());
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[OpenAI]\nkey = sk-test\nurl = http://127.0.0.1:9/\n");
    // Closing writes out the buffered text, so that the checks below are made against the complete
    // file.
    file.close();
    expectShown("Transcribe on this computer", true, "an OpenAI key");
    EXPECT_TRUE(services().modelSettings().defaultLocalModel()) << "the switch shows where runs go";
    QSignalSpy changed(&box, &RecordingDetailBox::contentChanged);
    // The box announces a change although the button text stays the same, because the switch still
    // sends the audio to the on-device model.
    services().transcriptionSettings().setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_FALSE(changed.isEmpty());
    expectShown("Transcribe on this computer", true, "Groq chosen while the switch is on");
    // The Groq choice made earlier was kept while the switch was on and takes effect here, without
    // being selected again.
    services().modelSettings().setDefaultLocalModel(false);
    expectShown("Transcribe with Groq", false, "the switch turned off");
    services().modelSettings().setDefaultLocalModel(true);
    expectShown("Transcribe on this computer", true, "the switch turned on");
    QFile::remove(config);
}

TEST_F(RecordingWindowTabsTest, AFailedSaveReopensTheEditorWithTheTypedText)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    addRecording("beta");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("S."));
    addMessage(chatId, "t1", "first take", AnalysisType::transcription);
    show("alpha", true);
    m_transcript.beginEdit();
    m_transcript.setDraft("kept");
    // The copy is gone: the write fails.
    test::runTask(services().store().deleteDocument(StorePaths::chatRoom(chatId)));
    // The typed text is taken over at once, and the failure arrives later. The editor must then
    // come back with the draft while the tab returns to "first take".
    m_transcript.saveEdit();
    ASSERT_TRUE(test::processEventsUntil([&] { return !m_transcript.isSaving(); }, 500));
    EXPECT_TRUE(m_transcript.isEditing());
    EXPECT_EQ(m_transcript.draft(), "kept");
    EXPECT_FALSE(m_transcript.saveError().isEmpty());
    EXPECT_EQ(m_transcript.transcriptText(), "first take") << "the old text is back";

    // This recording has no chat room, so the save is refused on the spot, and the checks follow
    // without waiting for events. The editor stays open with the typed text.
    show("beta", false);
    m_transcript.beginEdit();
    m_transcript.setDraft("typed");
    m_transcript.saveEdit();
    EXPECT_TRUE(m_transcript.isEditing()) << "no chat to save into";
    EXPECT_EQ(m_transcript.draft(), "typed");
    EXPECT_FALSE(m_transcript.saveError().isEmpty());
}

TEST_F(RecordingWindowTabsTest, TheToolbarOffersTheCurrentTabsText)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, std::nullopt);
    addMessage(chatId, "t1", "the transcript", AnalysisType::transcription);
    addMessage(chatId, "a1", "Because of QA.", AnalysisType::defaultType);
    show("alpha", true);
    // The room has no summary, so the Summary tab has nothing to offer. Ask AI and Tasks have no
    // text of their own here and fall back to the transcript; the stored answer "Because of QA."
    // must not be picked up instead.
    const struct
    {
        RecordingDetailBox::Tab tab;
        const char *text;
        const char *toolTip;
    } cases[] = {
        {RecordingDetailBox::Tab::Summary, "", "Copy summary"},
        {RecordingDetailBox::Tab::Transcript, "the transcript", "Copy transcript"},
        {RecordingDetailBox::Tab::AskAI, "the transcript", "Copy transcript"},
        {RecordingDetailBox::Tab::Tasks, "the transcript", "Copy transcript"},
    };
    for (const auto &c : cases) {
        m_box->setTab(c.tab);
        EXPECT_EQ(m_toolbar.text(), c.text) << c.toolTip;
        // The first character is the terminating zero just for an empty expected text, so this
        // compares hasText() with whether a text is expected.
        EXPECT_EQ(m_toolbar.hasText(), *c.text != 0) << c.toolTip;
        EXPECT_EQ(m_toolbar.copyToolTip(), c.toolTip);
    }

    m_box->setTab(RecordingDetailBox::Tab::AskAI);
    m_toolbar.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the transcript");
    m_box->setTab(RecordingDetailBox::Tab::Transcript);
    m_toolbar.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the transcript");
    QUrl opened;
    // Takes the place of the desktop's opener: it keeps the URL for the checks, and its return
    // value tells the toolbar whether opening worked.
    m_toolbar.setUrlOpener([&](const QUrl &url) {
        opened = url;
        return true;
    });
    ASSERT_TRUE(m_toolbar.openWith());
    // Reads the file back through the URL that was handed over, so that both the location and the
    // content are checked.
    QFile file(opened.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the transcript");
    // An opener that refuses must lead to a false result and a message to show.
    m_toolbar.setUrlOpener([](const QUrl &) { return false; });
    EXPECT_FALSE(m_toolbar.openWith());
    EXPECT_FALSE(m_toolbar.openFailure().isEmpty());
}

// The text of a recording is private: the file another application opens is
// not left readable to others in the shared temporary folder.
TEST_F(RecordingWindowTabsTest, OpenWithHandsOverAPrivateFileThatGoesAtExit)
{
    // Under this mask new files would usually get 0644 and new folders 0755. The 0600 and 0700
    // expected below can therefore not come from the mask and must be set by the code that creates
    // them.
    test::ScopedUmask usual(022);
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    addMessage(addRoom("alpha", std::nullopt, std::nullopt), "t1", "the transcript", AnalysisType::transcription);
    show("alpha", true);
    m_box->setTab(RecordingDetailBox::Tab::Transcript);
    QStringList opened;
    m_toolbar.setUrlOpener([&](const QUrl &url) {
        opened.append(url.toLocalFile());
        return true;
    });

    ASSERT_TRUE(m_toolbar.openWith());
    ASSERT_TRUE(m_toolbar.openWith());

    ASSERT_EQ(opened.size(), 2);
    // Both files are called "Transcript.txt", so the paths can differ in the folder alone. A
    // second request therefore does not overwrite the file another application may still have
    // open.
    EXPECT_NE(opened[0], opened[1]) << "each request has a file of its own";
    for (const QString &file : opened) {
        EXPECT_TRUE(file.startsWith(PrivateTemporaryFolder::location() + '/')) << file.toStdString();
        EXPECT_EQ(QFileInfo(file).fileName(), "Transcript.txt");
        EXPECT_EQ(test::modeOf(file), 0600);
        // The folder that holds the file has to be closed to others as well, not just the file.
        EXPECT_EQ(test::modeOf(QFileInfo(file).path()), 0700);
    }
    // Called directly in place of the end of the program, so that the removal can be checked while
    // the test still runs.
    PrivateTemporaryFolder::removeAll();
    EXPECT_FALSE(QFileInfo::exists(opened[0]));
}

TEST_F(RecordingWindowTabsTest, AFailedResamplingIsShown)
{
    addRecording("alpha");
    show("alpha", false);
    ASSERT_TRUE(m_toolbar.canResample());
    // The file is removed after canResample() has been checked, so the run is allowed to start and
    // then fails for want of its input.
    QFile::remove(manager().recordingsFolder() + "/alpha.m4a");
    m_toolbar.startResample();
    // The failure is reported after startResample() has returned, so it is waited for.
    ASSERT_TRUE(test::processEventsUntil([&] { return !m_toolbar.resampleFailure().isEmpty(); }, 500));
    EXPECT_FALSE(m_toolbar.resampleDone());
    m_toolbar.dismissFailures();
    EXPECT_TRUE(m_toolbar.resampleFailure().isEmpty());
}

// "Reduce file size" pressed again while the first re-encoding runs: the
// file is only smaller once that run has ended, and only then is it said.
TEST_F(RecordingWindowTabsTest, ASecondResampleWaitsForTheOneRunning)
{
    addRecording("alpha");
    show("alpha", false);
    const QString file = manager().recordingsFolder() + "/alpha.m4a";
    const qint64 before = QFileInfo(file).size();
    m_toolbar.startResample();
    // The run goes on after startResample() has returned, which makes sure that the second call
    // falls into it.
    ASSERT_TRUE(m_box->work()->isResampling());
    m_toolbar.startResample();
    EXPECT_FALSE(m_toolbar.resampleDone()) << "the first run is still re-encoding";
    // This waits for a real re-encoding, hence the longer limit than in the other tests.
    ASSERT_TRUE(test::processEventsUntil([&] { return m_toolbar.resampleDone(); }, 5000));
    EXPECT_FALSE(m_box->work()->isResampling());
    EXPECT_TRUE(m_toolbar.resampleFailure().isEmpty());
    // The size is read after done has been reported, so a report that came before the file was
    // replaced would fail here.
    EXPECT_LT(QFileInfo(file).size(), before) << "done means the file is smaller";
}
