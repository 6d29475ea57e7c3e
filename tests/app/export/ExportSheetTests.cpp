// The export sheet on screen, opened from the recording window's "More"
// menu: its switches follow the recording's content, "Export…" makes the
// file and asks where to save it, in the documents folder under the title.

#include "RecordingWindowFixture.h"

#include "app/export/ExportSheetModel.h"
#include "app/recording/RecordingTourModel.h"
#include "app/shell/AppTheme.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <utility>

using namespace quorvel;

// Drives the export sheet in a real recording window, and its save dialog also on its own, with
// clicks and keys. A test fills the library, opens the window on a recording, sets the sheet's
// "presented" property and reads its model from the "view" property. The export button makes a
// temporary file, after which the save dialog opens; accepting that copies the file to its target
// and closes the sheet, with a question in between when the target exists. The recording and its
// room must be in place before the window opens. A test that runs in both editions restarts in
// each and unloads its window before the next.
class ExportSheetTest : public test::RecordingWindowFixture
{
protected:
    void TearDown() override
    {
        closeWindow();
        RecordingWindowFixture::TearDown();
    }

    // The window goes with the waits of its chat room, so that none outlives
    // the test or the edition's clock they wait on.
    void closeWindow()
    {
        // Exports run on this pool. They finish before the window goes, and with it the sheet that
        // would take their result.
        QThreadPool::globalInstance()->waitForDone();
        unload();
        letWaitsEnd();
    }

    // The recording window on `id`, its tour already seen; null when the
    // view does not load.
    RecordingDetailBox *openWindow(const QString &id)
    {
        // Set before the view loads, since the tour would otherwise come up over the window on its
        // first showing.
        Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
        QQuickItem *root = load("recording/RecordingDetailView.qml", {}, QSize(1000, 760));
        if (!root)
            return nullptr;
        auto *box = qobject_cast<RecordingDetailBox *>(root->property("view").value<QObject *>());
        // The manager and the session are in place before the recording's id is set and the box
        // appears.
        box->setManager(&manager());
        box->setSession(m_session);
        box->setSourceId(id);
        appear(*box);
        return box;
    }

    // The sheet is looked up as a plain QObject in the object tree, because a popup is not itself
    // an item of the scene.
    QObject *sheet() const { return window()->findChild<QObject *>(QStringLiteral("exportSheet")); }
    // Also finds hidden items, unlike a search for visible ones: the tests need "exportFailure"
    // while it is not shown.
    QQuickItem *sheetItem(const QString &name) const { return window()->findChild<QQuickItem *>(name); }
    // An item of the scene by name, popups' included (they hang from the overlay).
    static QQuickItem *findItem(QQuickItem *from, const QString &name)
    {
        // The starting item counts as a match too, and hidden items are not skipped.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
};

TEST_F(ExportSheetTest, ExportsTheOpenRecordingToTheChosenFile)
{
    signIn();
    addRecording("alpha");
    const QString chatId = addRoom("alpha", QStringLiteral("Weekly sync"), std::nullopt);
    addMessage(chatId, "t1", QStringLiteral("We met."), AnalysisType::transcription);
    RecordingDetailBox *box = openWindow(QStringLiteral("alpha"));
    ASSERT_TRUE(box) << m_warnings.join('\n').toStdString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder must exist, as the dialog opens in it and the file is saved there.
    ASSERT_TRUE(QDir().mkpath(documents));

    ASSERT_TRUE(sheet());
    sheet()->setProperty("presented", true);
    // "presented" asks for the sheet, "opened" tells that it has arrived, so it gets some time in
    // between.
    settle(100);
    ASSERT_TRUE(sheet()->property("opened").toBool());
    auto *state = qobject_cast<ExportSheetModel *>(sheet()->property("view").value<QObject *>());
    ASSERT_TRUE(state);
    // No summary: its switch is disabled but on.
    EXPECT_TRUE(sheetItem("transcriptSwitch")->isEnabled());
    EXPECT_FALSE(sheetItem("summarySwitch")->isEnabled());
    EXPECT_TRUE(sheetItem("summarySwitch")->property("checked").toBool());
    // The one message is a transcription, so there are no analyses to include.
    EXPECT_FALSE(sheetItem("analysesSwitch")->isEnabled());
    EXPECT_TRUE(sheetItem("metadataSwitch")->isEnabled());
    EXPECT_FALSE(sheetItem("exportFailure")->isVisible());

    // Set on the model instead of through the picker; the keys of the picker have a test of their
    // own.
    state->setFormat(int(ExportFormat::plainText));
    QQuickItem *exportButton = sheetItem("exportButton");
    click(exportButton);
    QObject *dialog = window()->findChild<QObject *>(QStringLiteral("exportSaveDialog"));
    ASSERT_TRUE(dialog);
    // Waited for in two steps, so that a failed generation can be told from a dialog that did not
    // open.
    ASSERT_TRUE(test::processEventsUntil([&] { return !state->generatedFile().isEmpty(); }))
        << state->isExporting() << state->failed();
    ASSERT_TRUE(test::processEventsUntil([&] { return dialog->property("visible").toBool(); }))
        << m_warnings.join('\n').toStdString();
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(documents));
    const QString target = QDir(documents).filePath(QStringLiteral("Weekly sync.txt"));
    EXPECT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(target));

    // The dialog is defined in QML, so its accept is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    // The sheet closes itself after a successful save, so the file is complete once it is no
    // longer presented.
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet()->property("presented").toBool(); }));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The title is in capitals, with 11 equals signs under its 11 characters. What follows depends
    // on the date, so the comparison stops there.
    EXPECT_TRUE(saved.readAll().startsWith("WEEKLY SYNC\n===========\n\nDate: "));
    saved.close();

    // The same name again: replacing the file is confirmed first.
    sheet()->setProperty("presented", true);
    settle(100);
    // Opening the sheet again puts the format back to PDF, so plain text has to be chosen once
    // more.
    state->setFormat(int(ExportFormat::plainText));
    // Without metadata the new file has no "Date: " line, which tells it from the one already
    // saved.
    state->setIncludeMetadata(false);
    click(exportButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return dialog->property("visible").toBool(); }));
    // The target exists now, so accepting leads to the question instead of saving.
    QMetaObject::invokeMethod(dialog, "accept");
    QObject *confirm = window()->findChild<QObject *>(QStringLiteral("confirmReplaceAlert"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(test::processEventsUntil([&] { return confirm->property("opened").toBool(); }));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("Date: ")) << "kept until the user agrees";
    saved.close();
    // Only this answer lets the save go on; the sheet closes after it as it did the first time.
    QMetaObject::invokeMethod(confirm, "accept");
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet()->property("presented").toBool(); }));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The heading has 13 dashes under the 13 letters of "TRANSCRIPTION", and a rule of 40 dashes
    // comes before the last line.
    EXPECT_EQ(saved.readAll(),
              "WEEKLY SYNC\n===========\n\nTRANSCRIPTION\n-------------\nWe met.\n\n" + QByteArray(40, '-')
                  + "\nExported from Quorvel\n");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A failure is shown with its reason, as plain text, in both editions.
TEST_F(ExportSheetTest, AFailureShowsItsReasonInTheSheet)
{
    // Two rounds, not four: each edition is paired with one theme.
    for (const auto &[edition, scheme] : {std::pair(AppInfo::Edition::Meeting, AppTheme::Scheme::Light),
                                          std::pair(AppInfo::Edition::Lecture, AppTheme::Scheme::Dark)}) {
        // The restart comes first; the sign-in, the recording and the room are then made anew for
        // the round.
        restartAs(edition);
        AppTheme::apply(scheme);
        signIn();
        addRecording("alpha");
        addRoom("alpha", QStringLiteral("Weekly <b>sync</b>"), std::nullopt);
        RecordingDetailBox *box = openWindow(QStringLiteral("alpha"));
        ASSERT_TRUE(box) << m_warnings.join('\n').toStdString();
        sheet()->setProperty("presented", true);
        settle(100);
        auto *state = qobject_cast<ExportSheetModel *>(sheet()->property("view").value<QObject *>());
        ASSERT_TRUE(state);

        // A file where the private temporary folders go: no folder can be made.
        QFile notAFolder(dataFolder() + QStringLiteral("/tmp"));
        // A folder may already be there, and a folder cannot be opened as a file, so it is cleared
        // away first.
        QDir(notAFolder.fileName()).removeRecursively();
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        click(sheetItem("exportButton"));
        // The failure is waited for on the model, then the sheet gets a moment to show it before
        // its items are read.
        ASSERT_TRUE(test::processEventsUntil([&] { return state->failed(); }));
        settle(50);

        QQuickItem *failure = sheetItem("exportFailure");
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->property("text").toString(), state->failure());
        // As plain text, a title or path with markup in it would be shown as it is written.
        EXPECT_EQ(failure->property("textFormat").toInt(), int(Qt::PlainText));
        // Two parts joined by a line break: the general sentence first, then the reason with the
        // system's own words. Start and end are checked apart, so a failure tells which one is
        // wrong.
        EXPECT_TRUE(state->failure().startsWith("Failed to generate export file. Please try again.\n"))
            << state->failure().toStdString();
        EXPECT_TRUE(state->failure().endsWith("The export's temporary folder could not be made: Not a directory"))
            << state->failure().toStdString();
        keep(render(),
             QStringLiteral("recording-export-failed-")
                 + (edition == AppInfo::Edition::Lecture ? "lectorix" : "quorvel")
                 + (scheme == AppTheme::Scheme::Dark ? "-dark" : "-light"));
        // Removed within the round, so that the blocking file does not stand in the way of the
        // next one.
        ASSERT_TRUE(notAFolder.remove());
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        closeWindow();
    }
}

// Return in the dialog's name field saves under the typed name, even when a
// file in the list ("Message.txt") was selected just before.
TEST_F(ExportSheetTest, TheSaveDialogSavesTheNameTypedInItsField)
{
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        SCOPED_TRACE(int(edition));
        restartAs(edition);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        ASSERT_TRUE(QDir().mkpath(documents));
        // Made before the dialog opens, so that it is in the list and can be clicked.
        QFile earlier(QDir(documents).filePath(QStringLiteral("Message.txt")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        // The dialog is loaded on its own, without a recording or a sheet: the signal with the
        // chosen address is all it has to deliver.
        QQuickItem *root = load("export/SaveFileDialog.qml",
                                {{"title", QStringLiteral("Export")},
                                 {"suggestedName", QStringLiteral("Weekly sync.txt")},
                                 {"dialogObjectName", "saveDialog"}},
                                QSize(900, 640));
        ASSERT_TRUE(root) << m_warnings.join('\n').toStdString();
        // The signal is declared in QML, so it can only be named by a string. The check below
        // catches a name or signature that does not match.
        QSignalSpy chosen(root, SIGNAL(chosen(QUrl)));
        ASSERT_TRUE(chosen.isValid());
        QMetaObject::invokeMethod(root, "open");
        QQuickItem *field = nullptr;
        QQuickItem *message = nullptr;
        // The list and the focus come some events after opening. Both items are looked up anew at
        // each try, and keys are worth sending only once the name field has the focus.
        ASSERT_TRUE(test::processEventsUntil([&] {
            field = findItem(window()->contentItem(), QStringLiteral("saveNameField"));
            message = findItem(window()->contentItem(), QStringLiteral("saveEntry_Message.txt"));
            return field && message && field->hasActiveFocus();
        })) << m_warnings.join('\n').toStdString();
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("Weekly sync.txt"));
        settle(100);
        keep(render(), edition == AppInfo::Edition::Lecture ? "save-dialog-lectorix" : "save-dialog");
        click(message);
        // A click on an entry puts its name in the field but chooses nothing yet.
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("Message.txt"));

        field->forceActiveFocus();
        // Selects the whole name, so that typing replaces it; otherwise the new letters would be
        // added to "Message.txt".
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("Notes.txt"));
        QTest::keyClick(window(), Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return !chosen.isEmpty(); }));
        // The typed name wins over the entry that was clicked.
        EXPECT_EQ(chosen.first().first().toUrl(),
                  QUrl::fromLocalFile(QDir(documents).filePath(QStringLiteral("Notes.txt"))));
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        unload();
    }
}

// The format by keyboard: the sheet opens with the focus on the format, whose
// arrows, Home and End choose among the formats and stop at the ends.
TEST_F(ExportSheetTest, TheFormatIsChosenByKeys)
{
    signIn();
    addRecording("alpha");
    addRoom("alpha", QStringLiteral("Weekly sync"), std::nullopt);
    RecordingDetailBox *box = openWindow(QStringLiteral("alpha"));
    ASSERT_TRUE(box) << m_warnings.join('\n').toStdString();
    ASSERT_TRUE(sheet());
    sheet()->setProperty("presented", true);
    settle(100);
    auto *state = qobject_cast<ExportSheetModel *>(sheet()->property("view").value<QObject *>());
    ASSERT_TRUE(state);
    QQuickItem *picker = sheetItem("formatPicker");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->hasActiveFocus()) << "the sheet starts at the format";
    keep(render(), QStringLiteral("export-format-focus"));
    // The index of the last format: with PDF, Markdown and plain text it is 2. The steps below
    // name the positions 0 to 2 outright, so fewer formats would make them meaningless.
    const int last = int(ExportSheetModel::formats().size()) - 1;
    ASSERT_GE(last, 2);

    struct Step
    {
        Qt::Key key;
        int format;
    };
    // Each step starts from the format the one before left: Home gives 0, Right 1, Down 2, Left 1,
    // Up 0. The second Left stays at 0 and the last Right stays at the end, as the choice does not
    // wrap round.
    const Step steps[] = {{Qt::Key_Home, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 2},   {Qt::Key_Left, 1},
                          {Qt::Key_Up, 0},   {Qt::Key_Left, 0},  {Qt::Key_End, last}, {Qt::Key_Right, last}};
    for (const Step &step : steps) {
        // The focus is given back before each key, so that a step tests the picker's answer to the
        // key and not where the focus went after the last one.
        picker->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window(), step.key);
        // The key's name goes into the failure message, as the steps share this one line.
        EXPECT_EQ(state->format(), step.format) << QKeySequence(step.key).toString().toStdString();
    }
    EXPECT_TRUE(sheet()->property("opened").toBool()) << "choosing a format leaves the sheet open";
}
