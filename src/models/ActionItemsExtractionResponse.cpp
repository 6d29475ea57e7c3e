/*
 * Writes extracted action items as compact JSON under a single key and reads them back. Both
 * directions pass through store maps, so ExtractedActionItem needs only its map coding and
 * JsonMapCoding does the conversion to and from JSON.
 */
#include "ActionItemsExtractionResponse.h"

#include "JsonMapCoding.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorvel {

namespace {

const QString recordName = QStringLiteral("ActionItemsExtractionResponse");
const QString itemsKey = QStringLiteral("actionItems");

} // namespace

QByteArray ActionItemsExtractionResponse::toJson() const
{
    QJsonArray items;
    for (const ExtractedActionItem &item : actionItems)
        items.append(JsonMapCoding::toJson(item.encode()));
    return QJsonDocument(QJsonObject{{itemsKey, items}}).toJson(QJsonDocument::Compact);
}

ActionItemsExtractionResponse ActionItemsExtractionResponse::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that does not parse leaves a null document, so broken JSON and a valid array such as []
    // end in the same error.
    if (!document.isObject())
        throw AppError(errorDomain::documentDecoding, -1, recordName + QStringLiteral(": the reply is no JSON object"));
    const store::Map data = JsonMapCoding::fromJson(document.object());
    ActionItemsExtractionResponse response;
    response.actionItems = DocumentReader(data, recordName).mapList(itemsKey, &ExtractedActionItem::decode);
    return response;
}

} // namespace quorvel
