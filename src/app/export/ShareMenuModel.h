#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcorotask.h>

namespace quorvel {

// The "Share" menu of a message (ShareMenu.qml), where other systems
// have a share sheet: an e-mail with the text as its body (through the
// desktop's mail program), or the text saved as a UTF-8 file where the user
// chooses. Main thread only.
class ShareMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    // Mail programs refuse longer mailto: addresses (2,000 bytes is the
    // lowest limit in use).
    static constexpr int maxMailUrlBytes = 2000;

    explicit ShareMenuModel(QObject *parent = nullptr);

    QString failure() const { return m_failure; }

    // A mailto: address with `text` as the body; a text too long for mail
    // programs is cut between characters and ends with a note saying so.
    static QUrl mailUrl(const QString &text);
    // Hands the e-mail to the desktop; false, with `failure` set, when no
    // program takes it.
    Q_INVOKABLE bool sendByEmail(const QString &text);
    // Writes `text` to `target` off the main thread, replacing a file there
    // in one step; `saved` follows, or `failure`.
    Q_INVOKABLE void saveTextFile(const QUrl &target, const QString &text);
    Q_INVOKABLE void dismissFailure();
    // How addresses are opened: the desktop's default program unless set.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

signals:
    void failureChanged();
    void saved();

private:
    void setFailure(const QString &failure);
    QCoro::Task<> save(QString target, QString text);

    QString m_failure;
    UrlOpener m_openUrl;
};

} // namespace quorvel
