// The scanner fed by a sequence of pictures instead of a camera.

#include "app/contacts/QrScannerModel.h"

#include "platform/qr/QrCode.h"
#include "support/RunTask.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Pictures handed out one by one while started; a start that completes at
// once or when the test says so.
class ImageSequenceSource : public FrameSource
{
public:
    ImageSequenceSource(QList<QImage> frames, bool startsAtOnce)
        : m_frames(std::move(frames))
        , m_startsAtOnce(startsAtOnce)
    {
    }

    // When the start is held back, nothing happens here and isRunning() stays false until the test
    // calls completeStart().
    void start() override
    {
        if (m_startsAtOnce)
            completeStart();
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Running is set before the signal goes out: a receiver that answers started() with stop()
    // then has the last word. ClosingStopsTheCameraAlsoWhenItsStartCompletesLate depends on this
    // order.
    void completeStart()
    {
        m_running = true;
        emit started();
    }
    // The next picture, while running; false when none is handed out.
    bool showNext()
    {
        if (!m_running || m_frames.isEmpty())
            return false;
        // Taken out of the list as it is sent, so no picture is shown twice.
        emit frameArrived(m_frames.takeFirst());
        return true;
    }

private:
    QList<QImage> m_frames;
    bool m_startsAtOnce;
    bool m_running = false;
};

QImage codeOf(const QString &text)
{
    return QrCode::encode(text).toImage(5, 4);
}

// One even colour, in which no code can be found: the scanner has to go on to the next picture.
QImage blank()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    return image;
}

// The scanner owns the source it gets from the factory; the test keeps a guarded pointer to it and
// collects the delivered codes in order.
class QrScannerModelTest : public ::testing::Test
{
protected:
    void useSource(QList<QImage> frames, bool startsAtOnce = true)
    {
        // The pictures are captured by value, so a further opening would start with the full list
        // again. The factory has to be set before open().
        scanner.setSourceFactory([this, frames, startsAtOnce] {
            auto made = std::make_unique<ImageSequenceSource>(frames, startsAtOnce);
            // Noted before ownership passes to the scanner. The QPointer turns null when the
            // source is destroyed, which ends showAll().
            source = made.get();
            return made;
        });
    }

    // Shows the pictures one by one, each read before the next, until a code
    // is delivered or none is left.
    void showAll()
    {
        // Counted from here, so a second call does not stop at codes delivered earlier: with one
        // code already there, it goes on until there are two.
        const qsizetype delivered = codes.size();
        // A read finishes some events after its picture is handed over. A picture without a code
        // uses up the whole wait before the next one is shown.
        while (codes.size() == delivered && source && source->showNext())
            test::processEventsUntil([&] { return codes.size() > delivered; }, 30);
    }

    QrScannerModel scanner;
    QPointer<ImageSequenceSource> source;
    QStringList codes;

    void SetUp() override
    {
        QObject::connect(&scanner, &QrScannerModel::codeScanned, [this](const QString &text) { codes.append(text); });
    }
};

TEST_F(QrScannerModelTest, TheFirstCodeReadIsDeliveredOnceAsItIsAndTheCameraStops)
{
    // The blank picture delivers nothing, the second is delivered, and the third is still waiting
    // when the camera stops.
    useSource({blank(), codeOf("Ann.Example@Example.org"), codeOf("later@example.org")});
    scanner.open();
    EXPECT_EQ(scanner.state(), QrScannerModel::State::Scanning);
    showAll();
    EXPECT_EQ(codes, QStringList{"Ann.Example@Example.org"});
    EXPECT_EQ(scanner.state(), QrScannerModel::State::Delivered);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->isRunning());
    source->completeStart(); // even pictures that still come are not read
    showAll();
    // The condition is never true, so events run for the whole wait and a late delivery would be
    // counted.
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_EQ(codes.size(), 1);
}

TEST_F(QrScannerModelTest, WithoutPicturesTheSheetSaysWhy)
{
    useSource({}, false);
    scanner.open();
    EXPECT_EQ(scanner.state(), QrScannerModel::State::Starting);
    // The test sends the source's own signal in place of a camera that cannot be opened.
    emit source->unavailable("No camera was found on this computer.");
    EXPECT_EQ(scanner.state(), QrScannerModel::State::Unavailable);
    EXPECT_EQ(scanner.problem(), "No camera was found on this computer.");
}

TEST_F(QrScannerModelTest, ClosingStopsTheCameraAlsoWhenItsStartCompletesLate)
{
    useSource({codeOf("ann@example.org")}, false);
    scanner.open();
    scanner.close();
    ASSERT_TRUE(source);
    // The start completes after the close, and the scanner must answer it by stopping the source.
    source->completeStart();
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(scanner.state(), QrScannerModel::State::Closed);
}

TEST_F(QrScannerModelTest, ACodeReadAfterClosingIsNotDelivered)
{
    useSource({codeOf("ann@example.org")});
    scanner.open();
    // No events run between this picture and the close, so its read is still unfinished when the
    // scanner closes.
    ASSERT_TRUE(source->showNext());
    scanner.close();
    test::processEventsUntil([] { return false; }, 30);
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(QrScannerModelTest, EachOpeningScansAnew)
{
    useSource({codeOf("first@example.org")});
    scanner.open();
    showAll();
    scanner.close();
    useSource({codeOf("second@example.org")});
    scanner.open();
    showAll();
    EXPECT_EQ(codes, (QStringList{"first@example.org", "second@example.org"}));
}

} // namespace
