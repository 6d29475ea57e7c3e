#pragma once

#include "platform/providers/ProviderId.h"

#include <QString>

namespace quorvel {

// The provider service that answers a model's requests: the route of the
// model's catalogue entry. Throws AppError (domain "ModelPreferenceManager",
// code -1) for an id the catalogue does not hold or whose entry names no
// service, so that such a request is refused with a reason instead of going
// nowhere or to a guess.
ProviderId chatRouteForModelId(const QString &modelId);

} // namespace quorvel
