/*
 * Has libqrencode build the module grid of a text, copies it into a vector of flags, row by row,
 * and paints it on request.
 */
#include "QrCode.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QPainter>

#include <qrencode.h>

#include <cerrno>
#include <memory>

namespace quorvel {

QrCode QrCode::encode(const QString &text)
{
    QrCode code;
    if (text.isEmpty())
        return code;
    const QByteArray bytes = text.toUtf8();
    // Version 0: the smallest that holds the text.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> encoded(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_Q),
        QRcode_free);
    // libqrencode reports failure as a null result with the cause in errno; ERANGE means that even
    // the largest code cannot hold the data.
    if (!encoded) {
        throw AppError(errorDomain::qrCode, errno,
                       errno == ERANGE ? QStringLiteral("The text is too long for a QR code.")
                                       : QStringLiteral("The QR code could not be made."));
    }
    code.m_size = encoded->width;
    code.m_modules.resize(std::size_t(encoded->width) * std::size_t(encoded->width));
    // The lowest bit of each byte is the colour, 1 for dark; the other bits describe the module's
    // role and are dropped.
    for (std::size_t i = 0; i < code.m_modules.size(); ++i)
        code.m_modules[i] = (encoded->data[i] & 1) != 0;
    return code;
}

QImage QrCode::toImage(int pixelsPerModule, int quietModules) const
{
    if (isEmpty())
        return {};
    // A code of 21 modules with 4 quiet ones and 8 pixels per module gives (21 + 8) * 8 = 232
    // pixels a side, and module (0, 0) starts at pixel 32.
    const int side = (m_size + 2 * quietModules) * pixelsPerModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                painter.fillRect((x + quietModules) * pixelsPerModule, (y + quietModules) * pixelsPerModule,
                                 pixelsPerModule, pixelsPerModule, Qt::black);
        }
    }
    return image;
}

} // namespace quorvel
