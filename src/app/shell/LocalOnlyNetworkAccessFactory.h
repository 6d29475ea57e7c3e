#pragma once

#include <QQmlNetworkAccessManagerFactory>

class QQmlEngine;

namespace quorvel {

// The network of the QML engines: local files and resources only. Stored and
// remote texts are shown as plain text, but a label left to guess its format
// would render HTML, and `<img src="http://...">` in a transcript or an AI
// reply would then tell a stranger when it was read. With this factory no
// QML image, style sheet or XMLHttpRequest reaches the network.
class LocalOnlyNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // Called by the engine on its own threads; shares no state.
    QNetworkAccessManager *create(QObject *parent) override;

    // Gives `engine` the application's one factory, which outlives every
    // engine. Call before the engine loads anything.
    static void install(QQmlEngine &engine);
};

} // namespace quorvel
