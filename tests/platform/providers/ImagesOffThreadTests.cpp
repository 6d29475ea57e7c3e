// Images for requests are encoded on the thread pool, never on the caller's thread.

#include "platform/providers/ImagesOffThread.h"
#include "platform/providers/JpegDataUrl.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;

namespace {

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ImagesOffThreadTest, EncodesOnThePoolAndKeepsWhatCouldBeEncodedInOrder)
{
    std::atomic_int calls = 0;
    std::atomic_int callsOnTheCallersThread = 0;
    QThread *const caller = QThread::currentThread();
    // Stands in for an encoder: it answers with the image's width, or with nothing for a null
    // image. The counters are atomic because the calls may run on several pool threads at once.
    const auto width = [&](const QImage &image) -> std::optional<int> {
        ++calls;
        if (QThread::currentThread() == caller)
            ++callsOnTheCallersThread;
        return image.isNull() ? std::nullopt : std::optional(image.width());
    };

    const QList<int> widths =
        test::runTask(encodeImagesOffThread({filled(3, 1, Qt::red), QImage(), filled(5, 1, Qt::blue)}, width));

    // The null image between the two is dropped and leaves no gap, although the encoder was called
    // for it too: three calls, two results.
    EXPECT_EQ(widths, QList<int>({3, 5}));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(callsOnTheCallersThread, 0);
    // An empty list must still complete, with an empty result.
    EXPECT_TRUE(test::runTask(encodeImagesOffThread({}, width)).isEmpty());
}

TEST(ImagesOffThreadTest, DataUrlsAreTheJpegsOfTheImagesThatCanBeEncoded)
{
    const QList<QString> urls =
        test::runTask(jpegDataUrls({filled(40, 30, Qt::red), QImage(), filled(16, 64, Qt::green)}));

    ASSERT_EQ(urls.size(), 2);
    const QSize expected[] = {{40, 30}, {16, 64}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(urls[i].startsWith("data:image/jpeg;base64,")) << i;
        // 23 is the length of the prefix checked above, so only the base64 text is decoded. Sizes
        // are compared, not pixels, since JPEG is lossy.
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(urls[i].mid(23).toLatin1()), "JPEG");
        EXPECT_EQ(decoded.size(), expected[i]) << i;
    }
}
