#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvel {

// The "Privacy Policy · Terms of Use" links of the sign-in screen and the
// settings. Their addresses come from the settings `privacyPolicyURL` and
// `termsOfUseURL` (with the maker's defaults); an address that is not an
// http(s) web address is left out, and so is its link. When no web browser
// can be started for a link, an alert tells the user so (a log line alone
// would leave the click looking ignored).
class LegalLinksModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QUrl termsOfUseUrl READ termsOfUseUrl CONSTANT)
    Q_PROPERTY(bool isAlertPresented READ isAlertPresented WRITE setAlertPresented NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    static constexpr auto privacyPolicyKey = "privacyPolicyURL";
    static constexpr auto termsOfUseKey = "termsOfUseURL";
    static constexpr auto defaultPrivacyPolicyUrl = "https://velmont.com/privacy-policy/";
    static constexpr auto defaultTermsOfUseUrl = "https://www.apple.com/legal/internet-services/itunes/dev/stdeula/";

    explicit LegalLinksModel(QObject *parent = nullptr);

    // Empty when the configured address is not a web address.
    QUrl privacyPolicyUrl() const { return m_privacyPolicyUrl; }
    QUrl termsOfUseUrl() const { return m_termsOfUseUrl; }

    // Opens a link in the user's default web browser; false, with the alert
    // presented, when no browser could be started. An empty link does nothing.
    Q_INVOKABLE bool open(const QUrl &url);
    // How links are opened: the desktop's web browser unless set otherwise.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    bool isAlertPresented() const { return !m_failedUrl.isEmpty(); }
    // Dismissing the alert forgets the link; presenting it does nothing.
    void setAlertPresented(bool presented);
    QString alertMessage() const;

signals:
    void alertChanged();

private:
    QUrl m_privacyPolicyUrl;
    QUrl m_termsOfUseUrl;
    UrlOpener m_openUrl;
    QUrl m_failedUrl;
};

} // namespace quorvel
