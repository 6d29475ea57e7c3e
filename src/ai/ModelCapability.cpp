/*
 * Maps each model capability to its text and back through one constexpr table, which also supplies
 * the list of all capabilities, so the two directions cannot disagree.
 */
#include "ModelCapability.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable capabilities(std::array<RawValueEntry<ModelCapability>, 5>{{
    {ModelCapability::Text, "Text Processing"},
    {ModelCapability::Image, "Image Understanding"},
    {ModelCapability::LongContext, "Long Context"},
    {ModelCapability::Reasoning, "Advanced Reasoning"},
    {ModelCapability::Speed, "Fast Response"},
}});

} // namespace

QString modelCapabilityRawValue(ModelCapability capability)
{
    return capabilities.rawValue(capability);
}

std::optional<ModelCapability> modelCapabilityFromRawValue(const QString &rawValue)
{
    return capabilities.fromRawValue(rawValue);
}

const QList<ModelCapability> &allModelCapabilities()
{
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static const QList<ModelCapability> all = capabilities.allCases();
    return all;
}

} // namespace quorvel
