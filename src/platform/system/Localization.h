#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace quorvel {

// The localization table: the English text is the key, and a text with no
// entry falls back to the key itself. Installed as a QTranslator, so qsTr()
// in QML finds the same table.
class Localization : public QTranslator
{
    Q_OBJECT
public:
    explicit Localization(QObject *parent = nullptr);

    // The localized text for `english` in the installed table.
    static QString text(const QString &english);

    // Loads a JSON object {"English text": "translation", ...}. Returns false
    // (and keeps the current table) when the file cannot be read or parsed.
    bool loadTable(const QString &jsonFilePath);
    void setTable(QHash<QString, QString> table);

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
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

} // namespace quorvel
