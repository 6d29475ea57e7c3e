/*
 * Resolves the two legal links once, at construction, and opens them on request.
 */
#include "LegalLinksModel.h"

#include "platform/system/Environment.h"

#include <QDesktopServices>

namespace quorvel {

namespace {

QUrl webAddressSetting(const char *key, const char *fallback)
{
    // The fallback applies only when no value is stored; a stored value that fails the check below
    // gives an empty URL, not the default.
    const QString text = Environment::current()
                             .preferences()
                             .stringValue(QString::fromLatin1(key))
                             .value_or(QString::fromLatin1(fallback));
    const QUrl url(text, QUrl::StrictMode);
    const bool isWebAddress = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
                              && !url.host().isEmpty();
    return isWebAddress ? url : QUrl();
}

} // namespace

LegalLinksModel::LegalLinksModel(QObject *parent)
    : QObject(parent)
    , m_privacyPolicyUrl(webAddressSetting(privacyPolicyKey, defaultPrivacyPolicyUrl))
    , m_termsOfUseUrl(webAddressSetting(termsOfUseKey, defaultTermsOfUseUrl))
{
}

bool LegalLinksModel::open(const QUrl &url) const
{
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace quorvel
