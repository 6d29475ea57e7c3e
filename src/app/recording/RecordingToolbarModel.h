#pragma once

#include "app/recording/RecordingDetailPart.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvel {

// The recording window's toolbar (RecordingToolbar.qml): copy the text
// of the current tab (the summary on the Summary tab, the transcript on the
// others) or open it in another application ("Open with…", where other
// systems have a share sheet), and the resampling that the "More" menu and
// the "File too large" dialog start. A resampling that fails says why.
class RecordingToolbarModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
    Q_PROPERTY(QString copyToolTip READ copyToolTip NOTIFY changed)
    Q_PROPERTY(bool canResample READ canResample NOTIFY changed)
    Q_PROPERTY(bool isResampling READ isResampling NOTIFY changed)
    Q_PROPERTY(bool resampleDone READ resampleDone WRITE setResampleDone NOTIFY resampleChanged)
    Q_PROPERTY(QString resampleFailure READ resampleFailure NOTIFY resampleChanged)
    Q_PROPERTY(QString openFailure READ openFailure NOTIFY openFailureChanged)
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit RecordingToolbarModel(QObject *parent = nullptr);

    QString text() const;
    bool hasText() const { return !text().isEmpty(); }
    // Says what Copy copies: "Copy summary" or "Copy transcript".
    QString copyToolTip() const;
    // Only a recording on this computer can be resampled.
    bool canResample() const;
    bool isResampling() const;
    bool resampleDone() const { return m_resampleDone; }
    // The "File size reduced" alert closes by setting this false.
    void setResampleDone(bool done);
    QString resampleFailure() const { return m_resampleFailure; }
    QString openFailure() const { return m_openFailure; }

    // Puts the text on the clipboard as plain text, replacing what was there.
    Q_INVOKABLE void copy();
    // Writes the text to a new file in the temporary folder and asks the
    // desktop to open it; false, with `openFailure` set, when it cannot.
    Q_INVOKABLE bool openWith();
    Q_INVOKABLE void startResample();
    Q_INVOKABLE void dismissFailures();
    // Closes the view model's "File too large" dialog.
    Q_INVOKABLE void dismissFileTooLarge();
    // How files are opened: the desktop's default application unless set.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

signals:
    void resampleChanged();
    void openFailureChanged();

private:
    // A new item starts without a resampling's result.
    void restart() override;
    void setResampleFailure(const QString &failure);
    void setOpenFailure(const QString &failure);
    QCoro::Task<> resample();

    bool m_resampleDone = false;
    QString m_resampleFailure;
    QString m_openFailure;
    UrlOpener m_openUrl;
};

} // namespace quorvel
