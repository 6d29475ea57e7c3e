// A recording for upload is opened, not read: the upload reads it piece by piece.

#include "ai/AudioUpload.h"
#include "support/RunTask.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace quorvel;

namespace {

// The process's peak resident memory so far, in bytes.
qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

TEST(AudioUploadTest, LargeRecordingIsOpenedForTheUploadNotReadIntoMemory)
{
    constexpr qint64 size = 50 * 1024 * 1024;
    QTemporaryDir folder;
    const QString path = folder.filePath("long meeting.m4a");
    {
        // Sparse: 50 MB of file, two small blocks of disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("HEAD");
        ASSERT_TRUE(file.resize(size));
        ASSERT_TRUE(file.seek(size - 4));
        file.write("TAIL");
    }
    [[maybe_unused]] const qint64 peakBefore = peakMemory();

    const TranscriptionRequest request =
        test::runTask(AudioUpload::fromFile(path, "gpt-transcribe", {"word", "segment"}));

    ASSERT_TRUE(request.audio);
    EXPECT_EQ(request.audio->size(), size);
    EXPECT_EQ(request.audio->pos(), 0);
    // Opened on the thread pool, handed to the thread that sends it.
    EXPECT_EQ(request.audio->thread(), QThread::currentThread());
    EXPECT_EQ(request.fileName, "long meeting.m4a");
    EXPECT_EQ(request.model, "gpt-transcribe");
    EXPECT_EQ(request.responseFormat, "json");
    EXPECT_EQ(request.timestampGranularities, QStringList({"word", "segment"}));

    // Read through as an upload does, one piece at a time.
    QByteArray first;
    QByteArray piece;
    qint64 total = 0;
    while (!(piece = request.audio->read(256 * 1024)).isEmpty()) {
        if (first.isEmpty())
            first = piece.left(4);
        total += piece.size();
    }
    EXPECT_EQ(total, size);
    EXPECT_EQ(first, "HEAD");
    ASSERT_TRUE(request.audio->seek(size - 4));
    EXPECT_EQ(request.audio->read(4), "TAIL");
#ifndef __SANITIZE_ADDRESS__
    // A copy of the file in memory would have raised the peak by 50 MB.
    // (AddressSanitizer keeps freed pieces in quarantine: there the peak
    // tells nothing, and the pieces' sizes above are the check.)
    EXPECT_LT(peakMemory() - peakBefore, 16 * 1024 * 1024);
#endif
}

TEST(AudioUploadTest, UnreadableFileIsAFileSystemError)
{
    QTemporaryDir folder;
    for (const QString &path : {folder.filePath("gone.m4a"), folder.path()}) {
        const AppError error = test::errorOf(AudioUpload::fromFile(path, "whisper-large-v3"));
        EXPECT_EQ(error.domain(), "FileSystem") << path.toStdString();
        EXPECT_EQ(error.code(), -1);
        EXPECT_TRUE(
            error.description().startsWith("The audio file " + QFileInfo(path).fileName() + " could not be read"))
            << error.description().toStdString();
    }
}
