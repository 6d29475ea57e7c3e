#pragma once

#include "FakeProviderServer.h"

#include "platform/providers/ProviderSettings.h"

#include <QList>

namespace quorvel::test {

// Provider settings that point every provider at a fake provider server,
// each under its own provider segment and with its own well-formed test key.
class FakeProviderSettings
{
public:
    static QString key(ProviderId provider);
    static QString segment(ProviderId provider);
    // The path a request to the provider's `apiPath` arrives at.
    static QByteArray path(ProviderId provider, const QByteArray &apiPath);

    // The settings of `providers` (all five unless told), the others not set up.
    static ProviderSettings pointingAt(const FakeProviderServer &server,
                                       const QList<ProviderId> &providers = everyProvider());
    // Writes the same settings to the user's providers.conf, for code that
    // loads the settings itself.
    static void writeConfigFile(const FakeProviderServer &server, const QList<ProviderId> &providers = everyProvider());

private:
    static QList<ProviderId> everyProvider();
};

} // namespace quorvel::test
