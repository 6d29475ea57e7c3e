/*
 * Reads a table of prompts from a JSON resource compiled into the program and answers lookups by
 * scanning it. The table is loaded on the first request and shared by later ones.
 */
#include "AnalysisPrompts.h"

#include "platform/system/ConsoleLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

const QString promptsResource = QStringLiteral(":/quorvel/ai/prompts/analysis-prompts.json");

QList<QPair<QString, QString>> loadPrompts()
{
    QFile file(promptsResource);
    if (!file.open(QIODevice::ReadOnly)) {
        ConsoleLog::write(QStringLiteral("❌ The analysis prompts resource is missing"));
        return {};
    }
    QList<QPair<QString, QString>> prompts;
    // Text that is not a JSON array gives an empty list here, and an entry lacking a key gives an
    // empty string for it.
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject object = entry.toObject();
        prompts.append({object.value(QStringLiteral("analysisType")).toString(),
                        object.value(QStringLiteral("prompt")).toString()});
    }
    return prompts;
}

} // namespace

std::optional<QString> AnalysisPrompts::prompt(const QString &analysisTypeRawValue)
{
    for (const auto &[rawValue, text] : all()) {
        if (rawValue == analysisTypeRawValue)
            return text;
    }
    return std::nullopt;
}

const QList<QPair<QString, QString>> &AnalysisPrompts::all()
{
    // Initialised once, even with several threads calling, so the returned reference stays valid;
    // an empty result of a failed load is kept too.
    static const QList<QPair<QString, QString>> prompts = loadPrompts();
    return prompts;
}

} // namespace quorvel
