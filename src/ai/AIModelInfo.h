#pragma once

#include "ModelCapability.h"
#include "ModelProvider.h"

#include "platform/providers/ProviderId.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

// One entry of the language-model catalogue. The id is what is sent to the
// provider and stored in preferences and messages; the name is what the
// model menu shows and what replies are labelled with.
//
// The catalogue is the only routing table: `route` is the provider service
// that answers the model's requests, `vendor` the provider a reply is
// labelled with (they differ for the open models Groq serves). An entry
// without a route is refused when asked, never sent somewhere else.
struct AIModelInfo
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)

public:
    QString id;
    QString name;
    QString description;
    QString icon; // a symbol name
    QList<ModelCapability> capabilities;
    std::optional<ProviderId> route = std::nullopt;
    ModelProvider vendor = ModelProvider::Other;

    bool operator==(const AIModelInfo &other) const = default;
};

} // namespace quorvel
