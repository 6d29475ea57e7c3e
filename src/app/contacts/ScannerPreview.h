#pragma once

#include "app/contacts/QrScannerModel.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The scanner's newest picture, filling the item at its own aspect ratio
// and cropped.
class ScannerPreview : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::QrScannerModel *scanner READ scanner WRITE setScanner NOTIFY scannerChanged)
public:
    explicit ScannerPreview(QQuickItem *parent = nullptr);

    QrScannerModel *scanner() const { return m_scanner; }
    void setScanner(QrScannerModel *scanner);

    void paint(QPainter *painter) override;

signals:
    void scannerChanged();

private:
    QPointer<QrScannerModel> m_scanner;
};

} // namespace quorvel
