#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What a catalogue model is suited for. The raw values are the texts shown
// and stored.
enum class ModelCapability { Text, Image, LongContext, Reasoning, Speed };

// "Text Processing", "Image Understanding", "Long Context", "Advanced Reasoning", "Fast Response".
QString modelCapabilityRawValue(ModelCapability capability);
// The capability whose raw value is exactly `rawValue`; none for any other text.
std::optional<ModelCapability> modelCapabilityFromRawValue(const QString &rawValue);
// Every capability, in declaration order.
const QList<ModelCapability> &allModelCapabilities();

} // namespace quorvel
