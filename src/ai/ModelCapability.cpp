#include "ModelCapability.h"

namespace quorvel {

QString modelCapabilityRawValue(ModelCapability capability)
{
    switch (capability) {
    case ModelCapability::Text:
        return QStringLiteral("Text Processing");
    case ModelCapability::Image:
        return QStringLiteral("Image Understanding");
    case ModelCapability::LongContext:
        return QStringLiteral("Long Context");
    case ModelCapability::Reasoning:
        return QStringLiteral("Advanced Reasoning");
    case ModelCapability::Speed:
        return QStringLiteral("Fast Response");
    }
    Q_UNREACHABLE();
}

std::optional<ModelCapability> modelCapabilityFromRawValue(const QString &rawValue)
{
    for (ModelCapability capability : allModelCapabilities()) {
        if (modelCapabilityRawValue(capability) == rawValue)
            return capability;
    }
    return std::nullopt;
}

const QList<ModelCapability> &allModelCapabilities()
{
    static const QList<ModelCapability> all{ModelCapability::Text, ModelCapability::Image, ModelCapability::LongContext,
                                            ModelCapability::Reasoning, ModelCapability::Speed};
    return all;
}

} // namespace quorvel
