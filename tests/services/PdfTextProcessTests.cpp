// A PDF's text read in a child process: the same text as a read in the app,
// every failure with its reason, the limits stated, and a PDF that would
// read for minutes ended at once, its process gone.

#include "services/PdfTextProcess.h"

#include "platform/system/AppError.h"
#include "services/DocumentTextReader.h"
#include "support/DocumentFixtures.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

using namespace quorvel;

namespace {

class PdfTextProcessTest : public test::TestEnvironment
{
protected:
    QString pathOf(const QString &name) const { return m_folder.filePath(name); }

    // The process limits the kernel holds for `pid`, as /proc shows them.
    static QByteArray limitsOf(qint64 pid)
    {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        return limits.open(QIODevice::ReadOnly) ? limits.readAll() : QByteArray();
    }
    static bool processExists(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

private:
    QTemporaryDir m_folder;
};

TEST_F(PdfTextProcessTest, APdfReadsAsInTheAppWithItsProgress)
{
    test::writeTextPdf(pathOf("slides.pdf"), {"Photosynthesis", "Chlorophyll absorbs light", "Glucose"});
    PdfTextProcess reader;
    std::vector<std::pair<int, int>> steps;

    const QString text =
        test::runTask(reader.read(pathOf("slides.pdf"), [&](int read, int count) { steps.emplace_back(read, count); }));

    EXPECT_EQ(text, DocumentTextReader::readPdf(pathOf("slides.pdf")));
    EXPECT_TRUE(text.contains("Chlorophyll absorbs light"));
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(reader.processId(), 0) << "the child has ended";
}

TEST_F(PdfTextProcessTest, EachFailureComesBackWithItsReasonAndItsLimit)
{
    test::writeScannedPdf(pathOf("scan.pdf"), 1);
    test::writeFileBytes(pathOf("broken.pdf"), "%PDF-1.4\nthis is where the objects would be");
    test::writeTextPdf(pathOf("long.pdf"), {QString(400, 'a'), QString(400, 'b'), QString(400, 'c')});
    const struct
    {
        const char *name;
        PdfTextLimits limits;
        QString program;
        DocumentTextReader::ErrorCode code;
        const char *reason;
    } cases[] = {
        {"scan.pdf", {}, PdfTextProcess::program(), DocumentTextReader::noTextLayer, "scanned"},
        {"broken.pdf",
         {},
         PdfTextProcess::program(),
         DocumentTextReader::couldNotOpenPdf,
         "Could not open PDF. The file is damaged"},
        {"long.pdf",
         {100},
         PdfTextProcess::program(),
         DocumentTextReader::tooLarge,
         "The PDF holds more than 100 bytes of text, the most a document can hold."},
        {"long.pdf",
         {},
         pathOf("no-such-reader"),
         DocumentTextReader::readerFailed,
         "The PDF reader could not be started: this installation of Quorvel lacks it"},
    };
    for (const auto &c : cases) {
        PdfTextProcess reader(c.limits, c.program);
        const AppError error = test::errorOf(reader.read(pathOf(c.name), {}));
        EXPECT_EQ(error.domain(), "DocumentManager") << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(c.reason)) << c.name << ": " << error.description().toStdString();
    }
}

// 400 MB of text operators from a file of a few kilobytes: read in the app,
// this held the page's text reading for half an hour and the app's end with it.
TEST_F(PdfTextProcessTest, ABombIsReadBoundedAndCancelledAtOnceItsProcessGone)
{
    test::writeTextBombPdf(pathOf("bomb.pdf"), 400);
    ASSERT_LT(QFile(pathOf("bomb.pdf")).size(), 100'000);
    PdfTextProcess reader;
    test::StartedTask<QString> reading(reader.read(pathOf("bomb.pdf"), {}));
    ASSERT_TRUE(test::processEventsUntil([&] { return reader.processId() != 0; }, 500));
    const qint64 pid = reader.processId();
    const QByteArray limits = limitsOf(pid);
    if (PdfTextProcess::boundsAddressSpace) {
        EXPECT_TRUE(limits.contains("Max address space         1000000000")) << limits.toStdString();
    }
    EXPECT_TRUE(limits.contains("Max cpu time              300")) << limits.toStdString();

    QElapsedTimer sinceCancel;
    sinceCancel.start();
    reader.cancel();
    try {
        reading.result();
        ADD_FAILURE() << "a cancelled read gave text";
    } catch (const AppError &error) {
        EXPECT_EQ(error.code(), DocumentTextReader::cancelled) << error.description().toStdString();
    }
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_FALSE(processExists(pid)) << "the reader's process is gone, not left as a zombie";
}

// Past its limit the child ends, and the reason says the limit. (A second
// of processor time: the limits of a real read take minutes to reach.)
TEST_F(PdfTextProcessTest, ABombPastTheReadersLimitsFailsStatingTheLimit)
{
    test::writeTextBombPdf(pathOf("bomb.pdf"), 400);
    const struct
    {
        PdfTextLimits limits;
        const char *reason;
    } cases[] = {
        {{DocumentTextReader::maxTextBytes, 1'000'000'000, 1}, "Reading the PDF took more than 1 second, the most"},
        {{DocumentTextReader::maxTextBytes, 120'000'000, 300}, "needed more than 120 MB of memory, the most"},
    };
    for (const auto &c : cases) {
        if (c.limits.memoryBytes < 1'000'000'000 && !PdfTextProcess::boundsAddressSpace)
            continue; // the sanitizer build bounds no address space
        PdfTextProcess reader(c.limits);
        const AppError error = test::errorOf(reader.read(pathOf("bomb.pdf"), {}));
        EXPECT_EQ(error.code(), DocumentTextReader::tooDemanding) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(c.reason)) << error.description().toStdString();
    }
}

// A reader killed from outside the app (a user's kill, the system's
// out-of-memory killer) is said to be so, never as a limit it did not reach.
TEST_F(PdfTextProcessTest, AReaderKilledFromOutsideIsSaidToBeSo)
{
    test::writeTextBombPdf(pathOf("bomb.pdf"), 400);
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        PdfTextProcess reader;
        test::StartedTask<QString> reading(reader.read(pathOf("bomb.pdf"), {}));
        ASSERT_TRUE(test::processEventsUntil([&] { return reader.processId() != 0; }, 500));
        ASSERT_EQ(::kill(pid_t(reader.processId()), signal), 0);
        try {
            reading.result();
            ADD_FAILURE() << "a killed read gave text";
        } catch (const AppError &error) {
            EXPECT_EQ(error.code(), DocumentTextReader::readerFailed) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains("stopped from outside Quorvel"))
                << error.description().toStdString();
        }
    }
}

// However many PDFs are imported at once, two readers run: the others wait
// for a turn, in the order they began, and a wait ends at Cancel too.
TEST_F(PdfTextProcessTest, TwoReadersRunAtOnceTheOthersWaitTheirTurn)
{
    test::writeTextBombPdf(pathOf("bomb.pdf"), 400);
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    std::vector<std::unique_ptr<PdfTextProcess>> readers;
    std::vector<std::unique_ptr<test::StartedTask<QString>>> reads;
    for (const char *name : {"bomb.pdf", "bomb.pdf", "bomb.pdf", "slides.pdf"}) {
        readers.push_back(std::make_unique<PdfTextProcess>());
        reads.push_back(std::make_unique<test::StartedTask<QString>>(readers.back()->read(pathOf(name), {})));
    }
    ASSERT_TRUE(
        test::processEventsUntil([&] { return readers[0]->processId() != 0 && readers[1]->processId() != 0; }, 500));
    EXPECT_TRUE(readers[2]->isWaitingForATurn());
    EXPECT_TRUE(readers[3]->isWaitingForATurn());
    EXPECT_EQ(readers[2]->processId(), 0);

    const auto failureCodeOf = [](test::StartedTask<QString> &reading) {
        try {
            reading.result();
        } catch (const AppError &error) {
            return error.code();
        }
        return 0;
    };
    readers[2]->cancel();
    EXPECT_EQ(failureCodeOf(*reads[2]), DocumentTextReader::cancelled);
    EXPECT_TRUE(readers[3]->isWaitingForATurn()) << "a cancelled wait frees no turn";
    readers[0]->cancel();
    EXPECT_EQ(reads[3]->result(), DocumentTextReader::readPdf(pathOf("slides.pdf")));
    EXPECT_NE(readers[1]->processId(), 0) << "still reading";
    readers[1]->cancel();
    EXPECT_EQ(failureCodeOf(*reads[1]), DocumentTextReader::cancelled);
    EXPECT_EQ(failureCodeOf(*reads[0]), DocumentTextReader::cancelled);
}

// The installed app runs the reader beside it only: with none there (as for
// this test program, outside the app's folder), never the build folder's.
TEST_F(PdfTextProcessTest, TheInstalledReaderIsOnlyTheOneBesideTheApp)
{
    EXPECT_TRUE(PdfTextProcess::installedProgram().startsWith(QCoreApplication::applicationDirPath() + "/"));
    EXPECT_FALSE(QFileInfo::exists(PdfTextProcess::installedProgram()));
    test::writeTextPdf(pathOf("slides.pdf"), {"Osmosis"});
    PdfTextProcess reader({}, PdfTextProcess::installedProgram());
    const AppError error = test::errorOf(reader.read(pathOf("slides.pdf"), {}));
    EXPECT_TRUE(error.description().contains("this installation of Quorvel lacks it"))
        << error.description().toStdString();
}

} // namespace
