/*
 * Looks a model id up in the catalogue and returns the route of its entry.
 */
#include "ChatRoute.h"

#include "ModelPreferenceManager.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

namespace quorvel {

ProviderId chatRouteForModelId(const QString &modelId)
{
    const std::optional<AIModelInfo> entry = ModelPreferenceManager::catalogueEntry(modelId);
    if (!entry)
        throw AppError(errorDomain::modelPreferenceManager, -1,
                       QStringLiteral("The model \"%1\" is not in the model catalogue.").arg(modelId));
    // Both refusals carry the same domain and code, so only the description tells an unknown model
    // from one without a route.
    if (!entry->route)
        throw AppError(errorDomain::modelPreferenceManager, -1,
                       QStringLiteral("No provider service answers the model \"%1\".").arg(modelId));
    return *entry->route;
}

} // namespace quorvel
