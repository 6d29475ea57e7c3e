#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace quorvel {

// The instruction text sent as the question of each kind of analysis, keyed
// by the analysis type's raw value ("Meeting Minutes", ...). The texts are
// kept byte for byte in prompts/analysis-prompts.json, compiled in as a
// resource; they are sent unchanged and never localized.
class AnalysisPrompts
{
public:
    // The prompt of the analysis type with this raw value ("Default" gives
    // the empty text); none for a text that is not an analysis type's raw value.
    static std::optional<QString> prompt(const QString &analysisTypeRawValue);

    // Every analysis type's raw value with its prompt, in the types' order.
    static const QList<QPair<QString, QString>> &all();
};

} // namespace quorvel
