#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvel {

// The state of MarkdownView.qml, the one view of every Markdown text in the
// application: the text as safe HTML (nothing in it loads or runs) and the
// links it may open (http, https and mailto, in the desktop's application).
class MarkdownViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QString html READ html NOTIFY markdownChanged)
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit MarkdownViewModel(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    QString html() const { return m_html; }

    // Opens a clicked link when it may be opened; false otherwise.
    Q_INVOKABLE bool openLink(const QString &link);
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

signals:
    void markdownChanged();

private:
    QString m_markdown;
    QString m_html;
    UrlOpener m_openUrl;
};

} // namespace quorvel
