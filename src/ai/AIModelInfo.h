#pragma once

#include "ModelCapability.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quorvel {

// One entry of the language-model catalogue. The id is what is sent to the
// provider and stored in preferences and messages; the name is what the
// model menu shows and what replies are labelled with.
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

    bool operator==(const AIModelInfo &other) const = default;
};

} // namespace quorvel
