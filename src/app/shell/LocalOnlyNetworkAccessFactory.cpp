/*
 * Equips a QML engine with network managers that load only local files and resources.
 */
#include "LocalOnlyNetworkAccessFactory.h"

#include "app/shell/LocalOnlyNetworkAccessManager.h"

#include <QQmlEngine>

namespace quorvel {

QNetworkAccessManager *LocalOnlyNetworkAccessFactory::create(QObject *parent)
{
    return new LocalOnlyNetworkAccessManager(parent);
}

void LocalOnlyNetworkAccessFactory::install(QQmlEngine &engine)
{
    // Static because the engine keeps the pointer without owning the factory.
    static LocalOnlyNetworkAccessFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace quorvel
