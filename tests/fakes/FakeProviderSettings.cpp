/*
 * Derives each provider's test key and URL segment from its name and enum value alone, so a test
 * can work out what a request must carry. The settings object and the config file are filled from
 * the same helpers and therefore agree for the same server and providers.
 */
#include "FakeProviderSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel::test {

QString FakeProviderSettings::key(ProviderId provider)
{
    // The 16-character filler pads the name before the cut, so the last part has 16 characters
    // whatever the name's length: a 6-letter name keeps its 6 letters and takes 10 from the
    // filler.
    return QStringLiteral("v2|c0ffee42|") + (providerName(provider) + QStringLiteral("Secret0000000000")).left(16);
}

QString FakeProviderSettings::segment(ProviderId provider)
{
    // Enum value 0 gives 0000a001. The segment keeps its 8 digits while the value is at most 8.
    return QStringLiteral("0000a00%1").arg(int(provider) + 1);
}

QByteArray FakeProviderSettings::path(ProviderId provider, const QByteArray &apiPath)
{
    return FakeProviderServer::pathFor(apiPath, segment(provider));
}

QList<ProviderId> FakeProviderSettings::everyProvider()
{
    return QList<ProviderId>(allProviders.begin(), allProviders.end());
}

ProviderSettings FakeProviderSettings::pointingAt(const FakeProviderServer &server, const QList<ProviderId> &providers)
{
    ProviderSettings settings;
    for (ProviderId provider : providers)
        settings.set(provider, key(provider), server.serviceUrl(segment(provider)));
    return settings;
}

void FakeProviderSettings::writeConfigFile(const FakeProviderServer &server, const QList<ProviderId> &providers)
{
    const QString path = ProviderSettings::defaultConfigFilePath();
    // Opening a file does not create its folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("Cannot write %s", qPrintable(path));
    for (ProviderId provider : providers) {
        const QString section = QStringLiteral("[%1]\nkey = %2\nurl = %3\n\n")
                                    .arg(providerName(provider), key(provider), server.serviceUrl(segment(provider)));
        file.write(section.toUtf8());
    }
}

} // namespace quorvel::test
