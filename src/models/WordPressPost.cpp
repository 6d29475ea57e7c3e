/*
 * Reads a post from the JSON of a WordPress site's REST interface and writes it back as compact
 * JSON. Decoding walks down the nested objects, each type reading its own level, and keeps from
 * the embedded media just the medium image address of the first one. Encoding writes id, title,
 * excerpt and link but not that address, so it does not survive a round trip.
 */
#include "WordPressPost.h"

#include "JsonObjectReader.h"

#include <QJsonDocument>

namespace quorvel {

namespace {

// One `"key":value` member as compact JSON text: QJsonObject sorts its keys,
// and the post is written in its own key order.
QByteArray jsonMember(const QString &key, const QJsonValue &value)
{
    const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    // Cuts off the outer braces: {"id":7} becomes "id":7.
    return object.mid(1, object.size() - 2);
}

} // namespace

WordPressPost::RenderedContent WordPressPost::RenderedContent::decode(const JsonObjectReader &json)
{
    return {json.string(QStringLiteral("rendered"))};
}

QJsonObject WordPressPost::RenderedContent::encode() const
{
    return {{QStringLiteral("rendered"), rendered}};
}

WordPressPost::MediaSize WordPressPost::MediaSize::decode(const JsonObjectReader &json)
{
    return {json.string(QStringLiteral("source_url"))};
}

WordPressPost::Sizes WordPressPost::Sizes::decode(const JsonObjectReader &json)
{
    Sizes sizes;
    // An image without a medium size is accepted and leaves the field none.
    if (const auto medium = json.optionalObject(QStringLiteral("medium")))
        sizes.medium = MediaSize::decode(*medium);
    return sizes;
}

WordPressPost::MediaDetails WordPressPost::MediaDetails::decode(const JsonObjectReader &json)
{
    return {Sizes::decode(json.object(QStringLiteral("sizes")))};
}

WordPressPost::FeaturedMedia WordPressPost::FeaturedMedia::decode(const JsonObjectReader &json)
{
    return {MediaDetails::decode(json.object(QStringLiteral("media_details")))};
}

WordPressPost::Embedded WordPressPost::Embedded::decode(const JsonObjectReader &json)
{
    const QString key = QStringLiteral("wp:featuredmedia");
    const std::optional<QJsonArray> array = json.optionalArray(key);
    // No key gives no list, while an empty array gives an empty one; firstMediumUrl treats both as
    // no image.
    if (!array)
        return {};
    QList<FeaturedMedia> media;
    // Decodes all the elements, although firstMediumUrl looks only at the first.
    for (const JsonObjectReader &element : json.objects(key, *array))
        media.append(FeaturedMedia::decode(element));
    return {media};
}

std::optional<QUrl> WordPressPost::Embedded::firstMediumUrl() const
{
    // Has to come before constFirst, which needs a list with at least one element.
    if (!featuredMedia || featuredMedia->isEmpty())
        return std::nullopt;
    const std::optional<MediaSize> &medium = featuredMedia->constFirst().mediaDetails.sizes.medium;
    if (!medium)
        return std::nullopt;
    // An empty text is not a valid URL either.
    const QUrl url(medium->sourceUrl, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

WordPressPost WordPressPost::decode(const QJsonObject &json)
{
    const JsonObjectReader reader(json, QStringLiteral("WordPressPost"));
    WordPressPost post;
    post.id = reader.integer(QStringLiteral("id"));
    post.title = RenderedContent::decode(reader.object(QStringLiteral("title")));
    post.excerpt = RenderedContent::decode(reader.object(QStringLiteral("excerpt")));
    post.link = reader.string(QStringLiteral("link"));
    // Posts delivered without embedded data are still read, just without an image address.
    if (const auto embedded = reader.optionalObject(QStringLiteral("_embedded")))
        post.featuredMediaURL = Embedded::decode(*embedded).firstMediumUrl();
    return post;
}

QByteArray WordPressPost::encode() const
{
    // A single QJsonObject would put excerpt before id, so the members are joined by hand. Quotes
    // and other special characters in the values are escaped by QJsonDocument inside jsonMember.
    return '{' + jsonMember(QStringLiteral("id"), id) + ',' + jsonMember(QStringLiteral("title"), title.encode()) + ','
        + jsonMember(QStringLiteral("excerpt"), excerpt.encode()) + ',' + jsonMember(QStringLiteral("link"), link)
        + '}';
}

} // namespace quorvel
