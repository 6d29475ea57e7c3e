#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

class JsonObjectReader;

// A post as a WordPress site's REST interface delivers it, with the medium
// size of its featured image when the reply embeds it ("_embedded"). Nothing
// fetches or shows posts yet; the record keeps their JSON form ready.
struct WordPressPost
{
    // A text as the site renders it (HTML): {"rendered": text}.
    struct RenderedContent
    {
        QString rendered;

        static RenderedContent decode(const JsonObjectReader &json);
        QJsonObject encode() const;
        bool operator==(const RenderedContent &) const = default;
    };

    // {"source_url": text}
    struct MediaSize
    {
        QString sourceUrl;

        static MediaSize decode(const JsonObjectReader &json);
    };

    // {"medium": MediaSize}, the medium size optional.
    struct Sizes
    {
        std::optional<MediaSize> medium;

        static Sizes decode(const JsonObjectReader &json);
    };

    // {"sizes": Sizes}
    struct MediaDetails
    {
        Sizes sizes;

        static MediaDetails decode(const JsonObjectReader &json);
    };

    // {"media_details": MediaDetails}
    struct FeaturedMedia
    {
        MediaDetails mediaDetails;

        static FeaturedMedia decode(const JsonObjectReader &json);
    };

    // {"wp:featuredmedia": [FeaturedMedia]}, the list optional. Read while a
    // post is decoded, never kept.
    struct Embedded
    {
        std::optional<QList<FeaturedMedia>> featuredMedia;

        static Embedded decode(const JsonObjectReader &json);
        // The first featured image's medium size, when there is one and its
        // address is a valid URL.
        std::optional<QUrl> firstMediumUrl() const;
    };

    qint64 id = 0;
    RenderedContent title;
    RenderedContent excerpt;
    QString link;
    // Derived from "_embedded" while decoding; never encoded.
    std::optional<QUrl> featuredMediaURL;

    // Requires "id" (a whole number), "title", "excerpt" and "link"; every
    // featured-media element must be complete down to its "sizes", though
    // only the first one gives the image. Throws AppError naming the key.
    static WordPressPost decode(const QJsonObject &json);
    // Compact JSON text of "id", "title", "excerpt" and "link", in that
    // order; nothing of "_embedded", so the featured image does not survive
    // a round trip.
    QByteArray encode() const;
};

} // namespace quorvel
