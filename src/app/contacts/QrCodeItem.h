#pragma once

#include "platform/qr/QrCode.h"

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Draws the QR code of `text`: black modules on a white rounded square, each
// module a whole number of device pixels wherever the item is large enough,
// so the code stays crisp at any size and scale. An empty text, or one too
// long for a code, draws nothing.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side of the code drawn; 0 when none is.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    // White modules around the code, so that it reads on any background.
    static constexpr int quietModules = 2;

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int modules() const { return m_code.size(); }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    QrCode m_code;
};

} // namespace quorvel
