/*
 * Reads the two link addresses once, at construction, and opens links through a replaceable
 * function. m_failedUrl is the whole alert state: open() fills it on failure, and dismissing the
 * alert clears it.
 */
#include "LegalLinksModel.h"

#include "models/WebAddress.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"

#include <QDesktopServices>

namespace quorvel {

namespace {

// The fallback serves only a missing setting; a value that is present but no web address does not
// bring the default back.
QUrl webAddressSetting(const char *key, const char *fallback)
{
    const QString text = Environment::current()
                             .preferences()
                             .stringValue(QString::fromLatin1(key))
                             .value_or(QString::fromLatin1(fallback));
    return webAddress(text);
}

} // namespace

LegalLinksModel::LegalLinksModel(QObject *parent)
    : QObject(parent)
    , m_privacyPolicyUrl(webAddressSetting(privacyPolicyKey, defaultPrivacyPolicyUrl))
    , m_termsOfUseUrl(webAddressSetting(termsOfUseKey, defaultTermsOfUseUrl))
    , m_openUrl(&QDesktopServices::openUrl)
{
}

bool LegalLinksModel::open(const QUrl &url)
{
    if (url.isEmpty())
        return false;
    if (m_openUrl(url))
        return true;
    m_failedUrl = url;
    emit alertChanged();
    return false;
}

void LegalLinksModel::setAlertPresented(bool presented)
{
    // An alert already dismissed stops here too, so alertChanged is not sent twice.
    if (presented || m_failedUrl.isEmpty())
        return;
    m_failedUrl.clear();
    emit alertChanged();
}

QString LegalLinksModel::alertMessage() const
{
    return localized(QStringLiteral("No web browser could open this address:\n%1")).arg(m_failedUrl.toDisplayString());
}

} // namespace quorvel

#include "moc_LegalLinksModel.cpp"
