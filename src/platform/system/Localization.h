#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace quorvel {

// The localization table: the English text is the key, and a text with no
// entry falls back to the key itself. Installed as a QTranslator, so qsTr()
// in QML finds the same table.
//
// Counted texts use Qt's %n with "(s)" on the counted noun, as in
// tr("%n recording(s)", nullptr, count): without a table entry they read in
// English, "1 recording", "0 recordings", "2 recordings".
class Localization : public QTranslator
{
    Q_OBJECT
public:
    explicit Localization(QObject *parent = nullptr);

    // The localized text for `english` in the installed table.
    static QString text(const QString &english);
    // The localized text for `count` things, with %n replaced by the count.
    static QString text(const QString &english, int count);
    // The English form of a counted text for `count`: "(s)" dropped for one,
    // made "s" for any other count; %n is left in place.
    static QString englishForm(const QString &english, int count);

    // Loads a JSON object {"English text": "translation", ...}. Returns false
    // (and keeps the current table) when the file cannot be read or parsed.
    bool loadTable(const QString &jsonFilePath);
    void setTable(QHash<QString, QString> table);

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override;
    bool isEmpty() const override;

    // The instance that text() consults; main() installs one at start.
    static Localization *installed();
    static void install(Localization *localization);

private:
    QHash<QString, QString> m_table;
};

// Shorthand used throughout the application.
inline QString localized(const QString &english)
{
    return Localization::text(english);
}

inline QString localized(const QString &english, int count)
{
    return Localization::text(english, count);
}

} // namespace quorvel
