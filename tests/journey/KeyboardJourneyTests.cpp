// The whole road by keys alone, as a person who uses no mouse takes it, on
// the real windows: sign up, record with Ctrl+N, leave the guided tour with
// Escape, transcribe on this computer from the Transcript tab, read and
// select the transcript, ask the Ask AI tab a question, rename the recording
// with F2 from the list, export it in each format through the toolbar's menu
// and delete it with the Delete key. Not one click: each step is a key on
// the window, and after each the focus is somewhere a user can see and go
// on from. The application's delays run on the manual clock; only the
// recording follows real time, as the microphone does.

#include "JourneyFixture.h"

#include "app/export/SaveLocations.h"
#include "workflows/RecordingWork.h"

#include "fakes/ChatStreams.h"
#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "transcription/ModelSettings.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

class KeyboardJourneyTest : public JourneyFixture
{
protected:
    void SetUp() override
    {
        const QString problem = microphoneProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        JourneyFixture::SetUp();
    }

    QQuickItem *focused() const { return m_window->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The focused item for a failure's message: its name, else its type.
    std::string focusedText() const
    {
        if (!focused())
            return "nothing";
        return (focused()->objectName().isEmpty() ? QString::fromLatin1(focused()->metaObject()->className())
                                                  : focused()->objectName())
            .toStdString();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, key, modifiers);
        QCoreApplication::processEvents();
    }

    // Tab until the item named `name` has the focus (or, for a list, one of
    // its rows): it is reached by Tab.
    bool hasFocus(const char *name) const
    {
        const QQuickItem *item = visibleItem(m_window->contentItem(), [&](const QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String(name);
        });
        return item && item->hasActiveFocus();
    }
    bool tabTo(const char *name)
    {
        for (int presses = 0; presses < 120 && !hasFocus(name); ++presses)
            press(Qt::Key_Tab);
        return hasFocus(name);
    }

    // The focus rests on an item that is shown and that the keyboard reaches.
    bool focusIsSomewhere() const
    {
        const QQuickItem *item = focused();
        return item && item->isVisible() && item->activeFocusOnTab();
    }

    QObject *sheet(const char *name) const { return m_window->findChild<QObject *>(QLatin1String(name)); }

    // The item named `name` in the scene, shown or not.
    static QQuickItem *sceneItem(QQuickItem *root, const char *name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == QLatin1String(name))
                return child;
            if (QQuickItem *found = sceneItem(child, name))
                return found;
        }
        return nullptr;
    }
};

TEST_F(KeyboardJourneyTest, SignUpRecordTranscribeReadAskRenameExportAndDeleteByKeysAlone)
{
    // Sign up: "New here? Create an account" is reached by Tab from the
    // first field, the form is typed field by field, Return sends it.
    ASSERT_TRUE(waitForItem("switchModeButton")) << "a new user sees the sign-in screen";
    ASSERT_TRUE(tabTo("switchModeButton"));
    press(Qt::Key_Space);
    ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("fullNameField"); }))
        << "the form starts at the name, not at " << focusedName().toStdString();
    typeText(QStringLiteral("Hedy Lamarr"));
    ASSERT_TRUE(tabTo("emailField")) << focusedText();
    typeText(QStringLiteral("hedy@example.org"));
    ASSERT_TRUE(tabTo("passwordField")) << focusedText();
    typeText(QStringLiteral("frequency1942"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForItem("emptyState")) << "the new account lands in an empty library";
    EXPECT_TRUE(processEventsUntil([&] { return focusIsSomewhere(); })) << "focus after signing up";

    // Record about two seconds with Ctrl+N, stop with Ctrl+N.
    pressCtrl(Qt::Key_N);
    RecordingManager &recordings = services().recordings();
    ASSERT_TRUE(processEventsUntil([&] { return recordings.isRecording(); }, 500));
    ASSERT_TRUE(followRealTimeUntil([&] { return recordings.recordingDuration() >= 2; }));
    pressCtrl(Qt::Key_N);
    QQuickItem *list = recordingList();
    ASSERT_TRUE(list);
    QAbstractItemModel *rows = rowsOf(list);
    ASSERT_TRUE(processEventsUntil([&] { return rows->rowCount() == 1; }));
    QQuickItem *window = waitForItem("recordingWindow");
    ASSERT_TRUE(window) << "the new recording's window opens";
    QPointer<RecordingWork> work = qobject_cast<RecordingWork *>(window->property("model").value<QObject *>());
    ASSERT_TRUE(work);

    // The tour of a new user's first window: Escape leaves it.
    const QQuickItem *card = nullptr;
    ASSERT_TRUE(advanceUntil([&] { return (card = sceneItem(m_window->contentItem(), "tourCard")) != nullptr; }));
    ASSERT_TRUE(advanceUntil([&] { return card->property("visible").toBool(); })) << "the tour starts";
    press(Qt::Key_Escape);
    EXPECT_FALSE(card->property("visible").toBool()) << "Escape ends the tour";
    EXPECT_TRUE(focusIsSomewhere()) << "focus after the tour: " << focusedName().toStdString();

    // The Transcript tab by Tab and Space; Transcribe by Return.
    services().modelSettings().setDefaultLocalModel(true);
    m_server.enqueue(chatStream(QStringLiteral("Hedy explains frequency hopping.")));
    m_server.enqueue(titleAnswer(QStringLiteral("Frequency hopping")));
    m_server.enqueue(chatStream(QStringLiteral("```json\n{\"actionItems\":[]}\n```")));
    ASSERT_TRUE(tabTo("tab1"));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitForItem("transcriptEmptyState"));
    ASSERT_TRUE(tabTo("transcribeButton"));
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return work->isTranscribing(); })) << "Return pressed Transcribe";
    EXPECT_EQ(focusedName(), QStringLiteral("cancelTranscriptionButton")) << "the run's Cancel takes the focus";
    ASSERT_TRUE(advanceUntil([&] { return !work->isTranscribing(); })) << "the run ends";

    // The transcript has the focus; it is read out, and copied whole by
    // the toolbar's Copy, reached by Tab.
    QQuickItem *transcript = waitForItem("transcriptText");
    ASSERT_TRUE(transcript);
    ASSERT_TRUE(processEventsUntil([&] { return focused() == transcript; }))
        << "the transcript takes the focus, not " << focusedName().toStdString();
    EXPECT_FALSE(transcript->property("text").toString().isEmpty());
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(tabTo("copyButton"));
    press(Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), transcript->property("text").toString());
    QAccessible::setActive(true);
    QAccessibleInterface *readOut = QAccessible::queryAccessibleInterface(transcript);
    ASSERT_TRUE(readOut);
    EXPECT_EQ(readOut->text(QAccessible::Name), QStringLiteral("Transcript"));
    EXPECT_EQ(readOut->text(QAccessible::Description), transcript->property("text").toString());
    QAccessible::setActive(false);

    // Ask: the question field is reached by Tab and left by Tab; Return sends.
    m_server.enqueue(chatStream(QStringLiteral("She patented it in 1942.")));
    ASSERT_TRUE(tabTo("tab2"));
    press(Qt::Key_Space);
    QQuickItem *question = waitForItem("questionField");
    ASSERT_TRUE(question);
    ASSERT_TRUE(advanceUntil([&] { return question->isEnabled(); })) << "the transcript opens the composer";
    ASSERT_TRUE(tabTo("questionField"));
    typeText(QStringLiteral("When was it patented"));
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), question) << "Tab leaves the question field";
    EXPECT_EQ(question->property("text").toString(), QStringLiteral("When was it patented"));
    press(Qt::Key_Backtab);
    ASSERT_EQ(focused(), question);
    ASSERT_TRUE(advanceUntil([&] { return waitForItem("sendButton") && waitForItem("sendButton")->isEnabled(); }));
    press(Qt::Key_Return);
    EXPECT_TRUE(advanceUntil([&] { return isShowing(QStringLiteral("She patented it in 1942.")); }))
        << "the answer shows in the conversation";

    // Rename from the list: F2 opens the rename field, Return saves.
    // Ctrl+F puts the focus in the library's search; the list follows it.
    const QString id = rows->data(rows->index(0, 0), rows->roleNames().key("recordingId")).toString();
    pressCtrl(Qt::Key_F);
    ASSERT_TRUE(tabTo("recordingList")) << focusedText();
    press(Qt::Key_F2);
    ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("renameField"); }))
        << "F2 opens the rename field";
    pressCtrl(Qt::Key_A);
    typeText(QStringLiteral("Spread spectrum"));
    press(Qt::Key_Return);
    EXPECT_TRUE(advanceUntil([&] {
        return rows->data(rowOf(rows, id), rows->roleNames().key("title")).toString()
            == QStringLiteral("Spread spectrum");
    })) << "the row shows the new title";

    // Export in each format: the toolbar's menu by Tab and Space, "Export…"
    // by Down and Return, the format by Right, Return exports and Return in
    // the save dialog saves.
    QObject *exportSheet = sheet("exportSheet");
    ASSERT_TRUE(exportSheet);
    auto *exportState = exportSheet->property("view").value<QObject *>();
    ASSERT_TRUE(exportState);
    const QStringList formats = exportState->property("formats").toStringList();
    ASSERT_FALSE(formats.isEmpty());
    const QDir documents(SaveLocations::documentsFolder().toLocalFile());
    for (int format = 0; format < formats.size(); ++format) {
        SCOPED_TRACE(formats[format].toStdString());
        // From the list, Return goes into the recording's window.
        pressCtrl(Qt::Key_F);
        ASSERT_TRUE(tabTo("recordingList")) << focusedText();
        press(Qt::Key_Return);
        ASSERT_TRUE(tabTo("moreButton")) << focusedText();
        press(Qt::Key_Space);
        for (int down = 0; down < 12 && focusedName() != QLatin1String("exportItem"); ++down)
            press(Qt::Key_Down);
        ASSERT_EQ(focusedName(), QStringLiteral("exportItem"));
        press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("formatPicker"); }))
            << "the export sheet starts at the format, not at " << focusedName().toStdString();
        press(Qt::Key_Home);
        for (int step = 0; step < format; ++step)
            press(Qt::Key_Right);
        ASSERT_EQ(exportState->property("format").toInt(), format);
        const QString fileName = exportState->property("suggestedFileName").toString();
        press(Qt::Key_Return);
        ASSERT_TRUE(advanceUntil([&] { return focusedName() == QLatin1String("saveNameField"); }))
            << "the save dialog asks for the name";
        press(Qt::Key_Return);
        ASSERT_TRUE(advanceUntil([&] { return !exportSheet->property("visible").toBool(); })) << "the sheet closes";
        EXPECT_TRUE(QFileInfo(documents.filePath(fileName)).isFile()) << fileName.toStdString() << " is saved";
        EXPECT_TRUE(processEventsUntil([&] { return focusIsSomewhere(); })) << "focus after the export";
    }

    // Delete from the list: the Delete key asks, Tab goes from the safe
    // Cancel to Delete, Return deletes; the focus goes back to the library.
    pressCtrl(Qt::Key_F);
    ASSERT_TRUE(tabTo("recordingList")) << focusedText();
    press(Qt::Key_Delete);
    ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("deleteRecordingAlertCancelButton"); }))
        << "the alert starts at Cancel";
    press(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), QStringLiteral("deleteRecordingAlertActionButton"));
    press(Qt::Key_Return);
    EXPECT_TRUE(advanceUntil([&] { return rows->rowCount() == 0; })) << "the recording is deleted";
    EXPECT_TRUE(processEventsUntil([&] { return focusIsSomewhere(); }))
        << "focus after the delete: " << focusedName().toStdString();
}
