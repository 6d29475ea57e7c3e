// QR codes made from texts and read back from their pictures.

#include "platform/qr/QrCode.h"
#include "platform/qr/QrDecoder.h"
#include "platform/system/AppError.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Encoder and decoder have to agree on the bytes of a text: the addresses outside ASCII come back
// wrong if the two sides differ. The 300 characters need a far larger code than the addresses do.
TEST(QrCodeTest, ATextComesBackFromItsPictureAsItWas)
{
    const QString texts[] = {
        QStringLiteral("Ann.Example@Example.org"), // capitals survive: 8-bit mode
        QStringLiteral("zoë@exämple.org"),
        QStringLiteral("例え@example.jp"),
        QStringLiteral("x").repeated(300),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QImage picture = QrCode::encode(text).toImage(4, 4);
        EXPECT_EQ(QrDecoder::decode(picture), text);
    }
}

TEST(QrCodeTest, TheCodeUsesErrorCorrectionQ)
{
    // Version 1 (21 modules) holds 17 bytes at level L, 14 at M, 11 at Q and
    // 7 at H: 11 bytes fit only up to Q, 12 only below it.
    EXPECT_EQ(QrCode::encode(QStringLiteral("a").repeated(11)).size(), 21);
    // 25 modules are version 2, as each version adds 4. At M the 12 bytes would still fit in 21
    // modules.
    EXPECT_EQ(QrCode::encode(QStringLiteral("a").repeated(12)).size(), 25);
}

TEST(QrCodeTest, AnEmptyTextGivesNoCode)
{
    const QrCode code = QrCode::encode(QString());
    EXPECT_TRUE(code.isEmpty());
    EXPECT_TRUE(code.toImage(4, 4).isNull());
}

TEST(QrCodeTest, ATextTooLongForACodeIsAClearError)
{
    try {
        // The largest code, version 40, holds 1663 bytes at level Q.
        QrCode::encode(QStringLiteral("x").repeated(5000));
        // Without this line an encode that returns normally would pass, as the catch block would
        // not run.
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.description(), "The text is too long for a QR code.");
    }
}

TEST(QrCodeTest, PicturesWithoutAReadableCodeGiveNothing)
{
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // No code found and no picture at all are both an empty result, not an error.
    EXPECT_EQ(QrDecoder::decode(blank), std::nullopt);
    EXPECT_EQ(QrDecoder::decode(QImage()), std::nullopt);
}

TEST(QrCodeTest, OfTwoCodesInAPictureOneIsRead)
{
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, QrCode::encode(QStringLiteral("first@example.org")).toImage(4, 4));
    painter.drawImage(200, 0, QrCode::encode(QStringLiteral("second@example.org")).toImage(4, 4));
    // Painting has to be finished before the decoder reads the image.
    painter.end();
    const std::optional<QString> text = QrDecoder::decode(picture);
    ASSERT_TRUE(text);
    EXPECT_TRUE(*text == "first@example.org" || *text == "second@example.org") << text->toStdString();
}

} // namespace
