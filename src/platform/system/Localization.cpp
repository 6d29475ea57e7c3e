/*
 * Looks up translations by their English text, both for direct calls to text() and for Qt's own
 * translation calls. The static functions read the installed instance, while translate() reads the
 * table of the object Qt calls. Counted texts without an entry get their English form from
 * englishForm().
 */
#include "Localization.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace quorvel {

namespace {
// The QPointer becomes null when the installed object is destroyed, so text() then falls back to
// English.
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

// For "%n recording(s)" and 2 without an entry, englishForm() gives "%n recordings" and the last
// step "2 recordings". A table entry is used with its wording unchanged for any count; only %n is
// filled in.
QString Localization::text(const QString &english, int count)
{
    const Localization *table = installedInstance();
    QString text = table ? table->m_table.value(english) : QString();
    if (text.isEmpty())
        text = englishForm(english, count);
    return text.replace(QStringLiteral("%n"), QString::number(count));
}

QString Localization::englishForm(const QString &english, int count)
{
    QString form = english;
    return form.replace(QStringLiteral("(s)"), count == 1 ? QString() : QStringLiteral("s"));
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
    // A value that is not a string maps the key to itself, so {"Save": 5} shows "Save".
    for (auto it = object.begin(); it != object.end(); ++it)
        table.insert(it.key(), it.value().toString(it.key()));
    m_table = std::move(table);
    return true;
}

void Localization::setTable(QHash<QString, QString> table)
{
    m_table = std::move(table);
}

// Context and disambiguation are ignored: the same English text has one translation everywhere.
QString Localization::translate(const char *, const char *sourceText, const char *, int n) const
{
    const QString source = QString::fromUtf8(sourceText);
    const QString text = m_table.value(source);
    // Qt passes a count (n >= 0) only for counted texts; it replaces %n itself.
    if (text.isEmpty() && n >= 0)
        return englishForm(source, n);
    // An empty result tells Qt to fall back to the source text.
    return text;
}

// Never empty: the English forms of counted texts are always there.
bool Localization::isEmpty() const
{
    return false;
}

Localization *Localization::installed()
{
    return installedInstance();
}

void Localization::install(Localization *localization)
{
    // The old translator is removed while the pointer still names it, so Qt does not go on
    // consulting it. Without an application object only text() uses the new table, since Qt's
    // translator list is left alone.
    if (installedInstance() && QCoreApplication::instance())
        QCoreApplication::removeTranslator(installedInstance());
    installedInstance() = localization;
    if (localization && QCoreApplication::instance())
        QCoreApplication::installTranslator(localization);
}

} // namespace quorvel

#include "moc_Localization.cpp"
