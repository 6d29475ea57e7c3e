// The export sheet's state: what it offers for the open recording, the file
// made off the main thread and saved over an existing one, and that nothing
// is left in the temporary folder after a save, a cancel or a failure.

#include "RecordingWindowFixture.h"

#include "app/export/ExportSheetModel.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quorvel;

namespace {

// The sheets' own folders under the private temporary folder.
QStringList exportFolders()
{
    // Matched by the "export-" prefix, so other things in the private temporary folder are not
    // counted.
    return QDir(PrivateTemporaryFolder::location())
        .entryList({QStringLiteral("export-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A file that cannot be opened reads as empty, which fails a comparison with expected content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs the sheet's model on a real recording box but without a window. Generations run on the
// global thread pool and report back on the main thread, so the tests drain both before they look
// for leftovers.
class ExportSheetModelTest : public test::RecordingWindowFixture
{
protected:
    // The recording, its room and its messages exist before the box appears, and the box is set
    // before the sheet opens, so the sheet finds the content there. The title holds a slash to
    // test the suggested file name, and the room has no summary.
    void SetUp() override
    {
        RecordingWindowFixture::SetUp();
        signIn();
        addRecording("alpha");
        const QString chatId = addRoom("alpha", QStringLiteral("Q3: Plan/Review"), std::nullopt);
        addMessage(chatId, "t1", QStringLiteral("Hello there."), AnalysisType::transcription);
        addMessage(chatId, "m1", QStringLiteral("- decided"), AnalysisType::meetingMinutes);
        m_box = std::make_unique<RecordingDetailBox>();
        m_box->setServices(&services());
        m_box->setManager(&manager());
        m_box->setSession(m_session);
        m_box->setSourceId(QStringLiteral("alpha"));
        appear(*m_box);
        m_sheet = std::make_unique<ExportSheetModel>();
        m_sheet->setBox(m_box.get());
        m_sheet->open();
    }

    // Checks after every test of this fixture that no export folder is left. The sheet goes first,
    // then the pool finishes, then the main thread takes in what the workers sent; looking earlier
    // could miss a folder about to be made or removed. The box goes after the sheet, which holds a
    // plain pointer to it.
    void TearDown() override
    {
        m_sheet.reset();
        QThreadPool::globalInstance()->waitForDone();
        test::processEventsUntil([] { return false; }, 5);
        EXPECT_TRUE(exportFolders().isEmpty()) << exportFolders().join(u' ').toStdString();
        m_box.reset();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // Presses "Export…" and waits for the file or the failure.
    bool generate()
    {
        // The spy is set before the start, because the file may be ready before startExport()
        // returns.
        QSignalSpy ready(m_sheet.get(), &ExportSheetModel::fileReady);
        bool wasExporting = false;
        const auto watch = QObject::connect(m_sheet.get(), &ExportSheetModel::stateChanged,
                                            [&] { wasExporting = wasExporting || m_sheet->isExporting(); });
        m_sheet->startExport();
        // A small file can be made before startExport returns: the sheet
        // still said it was exporting on the way.
        EXPECT_TRUE(wasExporting);
        // True for exactly one fileReady. A failure ends the wait too, but gives false.
        const bool made =
            test::processEventsUntil([&] { return ready.size() > 0 || m_sheet->failed(); }) && ready.size() == 1;
        // The handler refers to a local variable, so it must be gone before this method returns.
        QObject::disconnect(watch);
        return made;
    }

    // Returns whether the sheet reported itself finished. A failed save also ends the exporting
    // state, but without that signal, so it gives false.
    bool save(const QString &target)
    {
        QSignalSpy finished(m_sheet.get(), &ExportSheetModel::finished);
        m_sheet->save(QUrl::fromLocalFile(target));
        EXPECT_TRUE(test::processEventsUntil([&] { return !m_sheet->isExporting(); }));
        return finished.size() == 1;
    }

    std::unique_ptr<RecordingDetailBox> m_box;
    std::unique_ptr<ExportSheetModel> m_sheet;
};

TEST_F(ExportSheetModelTest, OffersTheRecordingsSectionsAndSuggestsItsTitle)
{
    EXPECT_EQ(m_sheet->formats(), QStringList({"PDF", "Markdown", "Plain Text"}));
    EXPECT_EQ(m_sheet->format(), 0);
    EXPECT_TRUE(m_sheet->hasTranscription());
    EXPECT_FALSE(m_sheet->hasSummary()) << "the room has no summary";
    // The meeting minutes count as an analysis; the transcription has a switch of its own.
    EXPECT_TRUE(m_sheet->hasAnalyses());
    // Every switch starts on, those without content too.
    EXPECT_TRUE(m_sheet->includeTranscription() && m_sheet->includeSummary() && m_sheet->includeAnalyses()
                && m_sheet->includeMetadata());
    EXPECT_EQ(m_sheet->exportData().title, "Q3: Plan/Review");
    // The slash becomes an underscore and the colon stays; the title in the exported data, checked
    // above, keeps its slash.
    EXPECT_EQ(m_sheet->suggestedFileName(), "Q3: Plan_Review.pdf") << "a name, never a path";
    m_sheet->setFormat(1);
    EXPECT_EQ(m_sheet->suggestedFileName(), "Q3: Plan_Review.md");

    // Opening again starts from the defaults.
    m_sheet->setIncludeSummary(false);
    m_sheet->open();
    EXPECT_EQ(m_sheet->format(), 0);
    EXPECT_TRUE(m_sheet->includeSummary());
}

TEST_F(ExportSheetModelTest, SavingReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir documents;
    const QString target = QDir(documents.path()).filePath(QStringLiteral("notes.md"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("old notes") > 0);
    existing.close();

    m_sheet->setFormat(int(ExportFormat::markdown));
    // Metadata would add the date; without it the whole file can be compared byte for byte.
    m_sheet->setIncludeMetadata(false);
    ASSERT_TRUE(generate());
    EXPECT_FALSE(m_sheet->isExporting());
    const QString generated = m_sheet->generatedFile();
    // The file holds the recording's text, so it and its folder are open to their owner alone.
    EXPECT_EQ(test::modeOf(generated), 0600);
    EXPECT_EQ(test::modeOf(QFileInfo(generated).path()), 0700);
    EXPECT_TRUE(generated.startsWith(PrivateTemporaryFolder::location() + u'/')) << generated.toStdString();

    ASSERT_TRUE(save(target));
    // No summary heading appears, although its switch is on: a section without content is left
    // out.
    EXPECT_EQ(readAll(target),
              QByteArray("# Q3: Plan/Review\n\n## Transcription\n\nHello there.\n\n"
                         "## Meeting Minutes\n\n- decided\n\n---\n*Exported from Quorvel*\n"));
    EXPECT_FALSE(QFile::exists(generated)) << "removed once copied";
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files), QStringList({"notes.md"})) << "nothing beside it";
    EXPECT_FALSE(m_sheet->failed());
}

TEST_F(ExportSheetModelTest, AFailedSaveIsShownAndTheSheetStaysForAnotherTry)
{
    QTemporaryDir documents;
    // A plain file used as if it were a folder: a path such as "file/inside.pdf" cannot be opened,
    // and the system answers ENOTDIR.
    QFile blocker(QDir(documents.path()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(generate());
    EXPECT_FALSE(save(QDir(blocker.fileName()).filePath(QStringLiteral("inside.pdf"))));
    EXPECT_EQ(m_sheet->failure(), "“inside.pdf” could not be saved: " + qt_error_string(ENOTDIR))
        << "the file was made: only the save's reason is shown";

    // Another try clears the message.
    ASSERT_TRUE(generate());
    EXPECT_FALSE(m_sheet->failed());
    ASSERT_TRUE(save(QDir(documents.path()).filePath(QStringLiteral("export.pdf"))));
}

TEST_F(ExportSheetModelTest, ASaveOnAFullDiskKeepsTheExistingFileAndSaysWhy)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    // 29 bytes repeated 300 times make 8700. The file must be in place before the disk is filled.
    const QByteArray old = QByteArray("%PDF-1.4 last week's minutes\n").repeated(300);
    disk.put("minutes.pdf", old);
    disk.fill();

    // Generating still works, as the private temporary folder is not on the full disk. It is the
    // copying that runs out of space.
    ASSERT_TRUE(generate());
    EXPECT_FALSE(save(disk.path() + "/minutes.pdf"));
    EXPECT_EQ(m_sheet->failure(), "“minutes.pdf” could not be saved: " + qt_error_string(ENOSPC))
        << "the file was made: only the save's reason is shown";
    // The old content has to be complete: a save that emptied the target before writing would lose
    // it here.
    EXPECT_EQ(test::bytesOf(disk.path() + "/minutes.pdf"), old);
    // Nothing half-written may stay beside the target either.
    EXPECT_EQ(test::namesIn(disk.path()), QStringList({"filler", "minutes.pdf"}));
}

TEST_F(ExportSheetModelTest, CancellingTheSaveDialogReturnsToTheSheetWithoutItsFile)
{
    ASSERT_TRUE(generate());
    const QString generated = m_sheet->generatedFile();
    m_sheet->cancelSave();
    // Cancelling removes the generated file at once, with no events processed in between.
    EXPECT_FALSE(QFile::exists(generated));
    EXPECT_FALSE(m_sheet->isExporting());
    EXPECT_FALSE(m_sheet->failed());
}

TEST_F(ExportSheetModelTest, ClosingDuringAGenerationLeavesNoFile)
{
    // A long transcript, so that the PDF is still being made at the close.
    const QString chatId = m_box->work()->chatRoomService()->chatId();
    // 25 characters repeated 20000 times make half a million.
    addMessage(chatId, "t0", QStringLiteral("Words of a long meeting.\n").repeated(20000), AnalysisType::transcription);
    deliver();
    // Opened again after the long message was delivered, so that the sheet exports it too.
    m_sheet->open();
    QSignalSpy ready(m_sheet.get(), &ExportSheetModel::fileReady);
    m_sheet->startExport();
    m_sheet->close();
    EXPECT_FALSE(m_sheet->isExporting());
    // The worker finishes first, then its result reaches the main thread. Only after both would a
    // wrongly sent fileReady or a leftover folder show.
    QThreadPool::globalInstance()->waitForDone();
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(exportFolders().isEmpty());
}

TEST_F(ExportSheetModelTest, ASheetGoneDuringAGenerationLeavesNoFile)
{
    // Not through generate(), which would wait for the file: here the sheet has to go while the
    // work may still be running.
    m_sheet->startExport();
    m_sheet.reset();
    // Gone with the work itself, before anything resumes on the main thread
    // (at a quit nothing does).
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(exportFolders().isEmpty());
}

TEST_F(ExportSheetModelTest, AFileThatCannotBeMadeIsShown)
{
    // A private temporary folder that is a file: no folder can be made in it.
    QFile notAFolder(dataFolder() + QStringLiteral("/tmp"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // The failure is known before startExport() returns: the blocking file is removed straight
    // after, and failed() is checked without any wait.
    m_sheet->startExport();
    notAFolder.remove();
    EXPECT_TRUE(m_sheet->failed());
    EXPECT_FALSE(m_sheet->isExporting());
}
