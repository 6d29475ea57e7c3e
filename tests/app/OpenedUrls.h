#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace quorvel::test {

// Stands in for the desktop while it is the handler of a URL scheme
// (QDesktopServices::setUrlHandler(scheme, &opened, "open")): records what
// the application asked to open instead of opening it.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace quorvel::test
