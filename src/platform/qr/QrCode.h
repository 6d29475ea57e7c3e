#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace quorvel {

// The modules of a QR code (libqrencode), to be drawn at any size: each
// module a square, dark or light. The text is stored in 8-bit mode, so
// capitals and any other character survive as they are (the alphanumeric
// mode would upper-case them), with error-correction level Q.
class QrCode
{
public:
    // An empty text gives the empty code, drawn as nothing. Throws an
    // AppError when the text does not fit into a QR code.
    static QrCode encode(const QString &text);

    // Modules per side; 0 for the empty code.
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isDark(int x, int y) const { return m_modules[std::size_t(y) * std::size_t(m_size) + std::size_t(x)]; }

    // Black modules on white, `pixelsPerModule` pixels each, inside a white
    // quiet zone of `quietModules` modules on every side; a null image for
    // the empty code.
    QImage toImage(int pixelsPerModule, int quietModules) const;

private:
    int m_size = 0;
    std::vector<bool> m_modules;
};

} // namespace quorvel
