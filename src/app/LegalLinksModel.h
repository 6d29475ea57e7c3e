#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace quorvel {

// The "Privacy Policy · Terms of Use" links of the sign-in screen and the
// settings. Their addresses come from the settings `privacyPolicyURL` and
// `termsOfUseURL` (with the maker's defaults); an address that is not an
// http(s) web address is left out, and so is its link.
class LegalLinksModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QUrl termsOfUseUrl READ termsOfUseUrl CONSTANT)
public:
    static constexpr auto privacyPolicyKey = "privacyPolicyURL";
    static constexpr auto termsOfUseKey = "termsOfUseURL";
    static constexpr auto defaultPrivacyPolicyUrl = "https://velmont.com/privacy-policy/";
    static constexpr auto defaultTermsOfUseUrl = "https://www.apple.com/legal/internet-services/itunes/dev/stdeula/";

    explicit LegalLinksModel(QObject *parent = nullptr);

    // Empty when the configured address is not a web address.
    QUrl privacyPolicyUrl() const { return m_privacyPolicyUrl; }
    QUrl termsOfUseUrl() const { return m_termsOfUseUrl; }

    // Opens a link in the user's default web browser.
    Q_INVOKABLE bool open(const QUrl &url) const;

private:
    QUrl m_privacyPolicyUrl;
    QUrl m_termsOfUseUrl;
};

} // namespace quorvel
