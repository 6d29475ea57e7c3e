// Photos for AI requests: scaled down, never up, and encoded small enough.

#include "ai/ImageUpload.h"
#include "support/RunTask.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A noisy image, which JPEG cannot squeeze much.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on each run, so the encoded sizes do not vary between
    // runs.
    quint32 state = 7;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the lowest eight bits, which repeat soonest in this kind of
            // generator; the other 24 fill red, green and blue under an opaque alpha.
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

QSize decodedSize(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    return QImageReader(&buffer, "JPEG").size();
}

} // namespace

TEST(ImageUploadTest, ResizingOnlyEverShrinksAndKeepsTheAspect)
{
    const struct
    {
        QSize size;
        int largestSide;
        QSize expected;
    } cases[] = {
        {{1000, 600}, 1536, {1000, 600}},
        {{3072, 2048}, 1536, {1536, 1024}},
        {{2048, 3072}, 768, {512, 768}},
        {{0, 0}, 1536, {0, 0}},
    };
    // The longer side sets the factor: 3072x2048 at 1536 is halved, and 2048x3072 at 768 is
    // divided by 4, giving 512x768.
    for (const auto &c : cases) {
        const QImage image = c.size.isEmpty() ? QImage() : QImage(c.size, QImage::Format_RGB32);
        EXPECT_EQ(resizedImage(image, c.largestSide).size(), c.expected) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ImageUploadTest, TheLargeVersionIsSentWhenItFitsElseTheSmallOneWhateverItsSize)
{
    const QImage photo = noise(3072, 2048);
    const std::optional<QByteArray> roomy = compressImageForUpload(photo, uploadImageByteLimit);
    ASSERT_TRUE(roomy);
    EXPECT_LE(roomy->size(), uploadImageByteLimit);
    // The decoded size tells which version was sent: this 3:2 photo gives 1536x1024 for the large
    // one and 768x512 for the small one.
    EXPECT_EQ(decodedSize(*roomy), QSize(1536, 1024));

    // No quality fits 1 KiB: the 768 version comes back even though it is larger.
    const std::optional<QByteArray> tight = compressImageForUpload(photo, 1024);
    ASSERT_TRUE(tight);
    EXPECT_GT(tight->size(), 1024);
    EXPECT_EQ(decodedSize(*tight), QSize(768, 512));

    EXPECT_FALSE(compressImageForUpload(QImage(), uploadImageByteLimit));
}

TEST(ImageUploadTest, ABatchIsCompressedInOrderLeavingOutWhatCannotBeEncoded)
{
    const QList<QByteArray> jpegs =
        test::runTask(compressImagesForUpload({noise(3072, 2048), QImage(), noise(300, 200)}, uploadImageByteLimit));

    // The null image in the middle is left out without a gap, so jpegs[1] comes from the third
    // input. At 300x200 that one is below the limit and keeps its size.
    ASSERT_EQ(jpegs.size(), 2);
    EXPECT_EQ(decodedSize(jpegs[0]), QSize(1536, 1024));
    EXPECT_EQ(decodedSize(jpegs[1]), QSize(300, 200));
}
