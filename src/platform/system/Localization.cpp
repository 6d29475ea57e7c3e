#include "Localization.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace quorvel {

namespace {
QPointer<Localization> &installedInstance()
{
    static QPointer<Localization> instance;
    return instance;
}
} // namespace

Localization::Localization(QObject *parent)
    : QTranslator(parent)
{
}

QString Localization::text(const QString &english)
{
    const Localization *table = installedInstance();
    if (!table)
        return english;
    return table->m_table.value(english, english);
}

bool Localization::loadTable(const QString &jsonFilePath)
{
    QFile file(jsonFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    QHash<QString, QString> table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        table.insert(it.key(), it.value().toString(it.key()));
    m_table = std::move(table);
    return true;
}

void Localization::setTable(QHash<QString, QString> table)
{
    m_table = std::move(table);
}

QString Localization::translate(const char *, const char *sourceText, const char *, int) const
{
    // An empty result tells Qt to fall back to the source text.
    return m_table.value(QString::fromUtf8(sourceText));
}

bool Localization::isEmpty() const
{
    return m_table.isEmpty();
}

Localization *Localization::installed()
{
    return installedInstance();
}

void Localization::install(Localization *localization)
{
    if (installedInstance() && QCoreApplication::instance())
        QCoreApplication::removeTranslator(installedInstance());
    installedInstance() = localization;
    if (localization && QCoreApplication::instance())
        QCoreApplication::installTranslator(localization);
}

} // namespace quorvel

#include "moc_Localization.cpp"
