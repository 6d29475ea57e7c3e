#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The pictures that stand in for the system symbol names the views use
// ("record.circle", "pause.fill", ...): one table from each symbol name to an
// SVG bundled with the application, so icons look the same on every desktop
// and offscreen. Monochrome: controls tint them with their text colour.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Icons(QObject *parent = nullptr);

    // The picture for `symbol`; an empty URL for a name not in the table.
    Q_INVOKABLE static QUrl source(const QString &symbol);
};

} // namespace quorvel
