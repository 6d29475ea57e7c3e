#include "TypedPath.h"

#include <QDir>
#include <QUrl>

namespace quorvel {

QString TypedPath::resolve(QString typed, const QString &base)
{
    typed = typed.trimmed();
    // A path copied from a file manager or a shell may come quoted.
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        if (typed.size() >= 2 && typed.startsWith(quote) && typed.endsWith(quote))
            typed = typed.mid(1, typed.size() - 2);
    }
    if (typed.startsWith(QLatin1String("file:")))
        return QDir::cleanPath(QUrl(typed).toLocalFile());
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    return QDir::cleanPath(QDir(base).absoluteFilePath(typed));
}

} // namespace quorvel
