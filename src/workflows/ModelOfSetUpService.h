#pragma once

#include "ai/AIModelInfo.h"

#include <QString>

#include <optional>

namespace quorvel {

class ProviderSettings;

// The model to offer when the chosen one cannot be asked because its
// service is not set up while another service is: the first catalogue
// model (in menu-independent catalogue order) served by a service that is
// set up. None when the chosen model's service is set up (its failure has
// another cause, which another model would not mend) or when no service is.
// A chosen id outside the catalogue can be asked nowhere: a model of a
// service that is set up is offered then too.
std::optional<AIModelInfo> modelOfSetUpService(const QString &chosenModelId, const ProviderSettings &settings);

// A model as the model menu and the offers name it, with the service that
// answers it ("GPT 6 Luna — OpenAI"; "GPT OSS 120B — Groq" is not served
// by OpenAI, whatever its name says): services are what the user sets up.
QString modelAndServiceTitle(const AIModelInfo &model);

} // namespace quorvel
