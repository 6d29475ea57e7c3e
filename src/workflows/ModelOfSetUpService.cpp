/*
 * Finds a substitute model by checking which services are configured, and words a model's title
 * together with the service that answers it.
 */
#include "workflows/ModelOfSetUpService.h"

#include "ai/ModelPreferenceManager.h"
#include "platform/providers/ProviderSettings.h"

namespace quorvel {

std::optional<AIModelInfo> modelOfSetUpService(const QString &chosenModelId, const ProviderSettings &settings)
{
    const std::optional<AIModelInfo> chosen = ModelPreferenceManager::catalogueEntry(chosenModelId);
    // A chosen id missing from the catalogue, or an entry without a route, falls through to the
    // search below.
    if (chosen && chosen->route && settings.isConfigured(*chosen->route))
        return std::nullopt;
    for (const AIModelInfo &model : ModelPreferenceManager::catalogue()) {
        if (model.route && settings.isConfigured(*model.route))
            return model;
    }
    return std::nullopt;
}

QString modelAndServiceTitle(const AIModelInfo &model)
{
    return model.route ? model.name + QStringLiteral(" — ") + providerName(*model.route) : model.name;
}

} // namespace quorvel
