// Posts and categories as a WordPress site's REST interface delivers them:
// which keys they need, when the featured image is none, and what their
// encoding keeps.

#include "models/CommonFunctions.h"
#include "models/SoundManager.h"
#include "models/SpeechRecognitionManager.h"
#include "models/WordPressCategory.h"
#include "models/WordPressPost.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <type_traits>
#include <variant>

using namespace quorvel;

// The types without operations hold their fields and nothing else.
static_assert(std::is_default_constructible_v<CommonFunctions>);
// These conditions are checked while compiling: a type that can no longer be created without
// arguments stops the build before a test runs.
static_assert(std::is_default_constructible_v<SoundManager>);
static_assert(std::is_default_constructible_v<SpeechRecognitionManager>);

namespace {

// Malformed text is reported but does not stop the caller, which then gets an empty object. A
// typing mistake in a sample may therefore also show up as a missing key, and the parse failure is
// the one to look at first.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// A post's JSON with `embedded` as the value of "_embedded" (left out when empty).
QByteArray postJson(const char *embedded = "")
{
    // The closing brace is left off here and added on return, so that "_embedded" can be appended
    // as a further key in between.
    QByteArray text = R"({"id": 7, "title": {"rendered": "Hello"}, "excerpt": {"rendered": "<p>Hi</p>"},
                          "link": "https://blog.example/hello")";
    if (*embedded)
        text += QByteArray(R"(, "_embedded": )") + embedded;
    return text + '}';
}

// This is one element of the "wp:featuredmedia" list, not the list itself; the rows add the
// brackets and any further elements around it.
constexpr auto mediumImage =
    R"({"media_details": {"sizes": {"medium": {"source_url": "https://blog.example/m.jpg"}}}})";

// The type held by expected chooses the check: a QString means that decoding succeeds, a const
// char * that it throws. An empty QString is still a success, only without an image.
struct DecodeCase
{
    const char *name;
    QByteArray json;
    // The featured image's address (empty: none), or the key decoding fails on.
    std::variant<QString, const char *> expected;
};

// Covers the optional parts first, then the required keys. "_embedded", the list in it and the
// "medium" size may be missing, but a listed image must have "media_details" and "sizes", and a
// "medium" entry must have its address.
std::vector<DecodeCase> postCases()
{
    const QString image = QStringLiteral("https://blog.example/m.jpg");
    // Building the variant from a const char * picks that alternative as the exact match. A
    // QString given in a row selects the other one, so the two kinds of row cannot be confused.
    const auto fails = [](const char *key) { return std::variant<QString, const char *>(key); };
    // The list is decoded as a whole although only its first image is used, so a faulty second
    // image makes the post fail with index 1 in the path. An address that is empty or not a valid
    // URL is no error; the post then simply has no image.
    return {
        {"featured image", postJson(QByteArray(R"({"wp:featuredmedia": [)") + mediumImage + "]}"), image},
        {"only the first image counts",
         postJson(QByteArray(R"({"wp:featuredmedia": [)") + mediumImage
                  + R"(, {"media_details": {"sizes": {"medium": {"source_url": "https://other/x.jpg"}}}}]})"),
         image},
        {"no _embedded", postJson(), QString()},
        {"null _embedded", postJson("null"), QString()},
        {"no wp:featuredmedia", postJson("{}"), QString()},
        {"empty wp:featuredmedia", postJson(R"({"wp:featuredmedia": []})"), QString()},
        {"first image without medium",
         postJson((QByteArray(R"({"wp:featuredmedia": [{"media_details": {"sizes": {}}}, )") + mediumImage + "]}")),
         QString()},
        {"medium address not a URL",
         postJson(
             R"({"wp:featuredmedia": [{"media_details": {"sizes": {"medium": {"source_url": "http://a b/c"}}}}]})"),
         QString()},
        {"medium address empty",
         postJson(R"({"wp:featuredmedia": [{"media_details": {"sizes": {"medium": {"source_url": ""}}}}]})"),
         QString()},
        {"second image without media_details",
         postJson(QByteArray(R"({"wp:featuredmedia": [)") + mediumImage + R"(, {}]})"),
         fails("_embedded.wp:featuredmedia[1].media_details")},
        {"media_details without sizes", postJson(R"({"wp:featuredmedia": [{"media_details": {}}]})"),
         fails("_embedded.wp:featuredmedia[0].media_details.sizes")},
        {"medium without source_url",
         postJson(R"({"wp:featuredmedia": [{"media_details": {"sizes": {"medium": {}}}}]})"),
         fails("_embedded.wp:featuredmedia[0].media_details.sizes.medium.source_url")},
        {"wp:featuredmedia not a list", postJson(R"({"wp:featuredmedia": {}})"), fails("_embedded.wp:featuredmedia")},
        {"no id", R"({"title": {"rendered": ""}, "excerpt": {"rendered": ""}, "link": ""})", fails("id")},
        {"id as text", R"({"id": "7", "title": {"rendered": ""}, "excerpt": {"rendered": ""}, "link": ""})",
         fails("id")},
        {"id with a fraction", R"({"id": 7.5, "title": {"rendered": ""}, "excerpt": {"rendered": ""}, "link": ""})",
         fails("id")},
        {"no title", R"({"id": 7, "excerpt": {"rendered": ""}, "link": ""})", fails("title")},
        {"title without rendered", R"({"id": 7, "title": {}, "excerpt": {"rendered": ""}, "link": ""})",
         fails("title.rendered")},
        {"title as text", R"({"id": 7, "title": "Hello", "excerpt": {"rendered": ""}, "link": ""})", fails("title")},
        {"no excerpt", R"({"id": 7, "title": {"rendered": ""}, "link": ""})", fails("excerpt")},
        {"no link", R"({"id": 7, "title": {"rendered": ""}, "excerpt": {"rendered": ""}})", fails("link")},
        {"null link", R"({"id": 7, "title": {"rendered": ""}, "excerpt": {"rendered": ""}, "link": null})",
         fails("link")},
    };
}

// Takes one of two paths for each row: compare the image after a successful decode, or catch the
// error and compare the path of the key it names.
TEST(WordPressPostTest, DecodesTheFeaturedImageOrFailsNamingTheKey)
{
    for (const DecodeCase &testCase : postCases()) {
        SCOPED_TRACE(testCase.name);
        const QJsonObject object = json(testCase.json.constData());
        if (const auto *image = std::get_if<QString>(&testCase.expected)) {
            const WordPressPost post = WordPressPost::decode(object);
            // Checked apart from the address, because value_or on the next line turns a missing
            // image into an empty QUrl and could not tell it from an image whose address is empty.
            EXPECT_EQ(post.featuredMediaURL.has_value(), !image->isEmpty());
            EXPECT_EQ(post.featuredMediaURL.value_or(QUrl()), QUrl(*image));
            // The rest of the loop is for failing rows; std::get<const char *> would throw on a
            // row that holds a QString.
            continue;
        }
        try {
            WordPressPost::decode(object);
            ADD_FAILURE() << "decoded";
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), errorDomain::documentDecoding);
            EXPECT_EQ(error.code(), -1);
            // The closing quote and the space after it are matched too, so an error about
            // "title.rendered" does not pass for one about "title".
            EXPECT_TRUE(
                error.description().startsWith(QStringLiteral("WordPressPost: key \"%1\" ")
                                                   .arg(QLatin1String(std::get<const char *>(testCase.expected)))))
                << error.description().toStdString();
        }
    }
}

// Uses the sample without "_embedded", so the plain fields are shown to decode without it. The
// excerpt keeps its HTML tags.
TEST(WordPressPostTest, DecodesItsFields)
{
    const WordPressPost post = WordPressPost::decode(json(postJson().constData()));
    EXPECT_EQ(post.id, 7);
    EXPECT_EQ(post.title.rendered, QStringLiteral("Hello"));
    EXPECT_EQ(post.excerpt.rendered, QStringLiteral("<p>Hi</p>"));
    EXPECT_EQ(post.link, QStringLiteral("https://blog.example/hello"));
}

// Encoding is not a full round trip: it writes the post's own four keys and leaves out
// "_embedded", so decoding the result gives the same post without its image.
TEST(WordPressPostTest, EncodesItsFourKeysInOrderAndLosesTheFeaturedImage)
{
    const WordPressPost post =
        WordPressPost::decode(json(postJson(QByteArray(R"({"wp:featuredmedia": [)") + mediumImage + "]}").constData()));
    // Without an image at the start, the last check of this test would prove nothing, so the test
    // stops here if there is none.
    ASSERT_TRUE(post.featuredMediaURL);

    const QByteArray encoded = post.encode();
    // Compares bytes, so the order of the keys and the absence of spaces both count. QJsonObject
    // sorts its keys, which would put "excerpt" before "id", so this order cannot come from
    // writing one out whole.
    EXPECT_EQ(encoded,
              QByteArray(R"({"id":7,"title":{"rendered":"Hello"},"excerpt":{"rendered":"<p>Hi</p>"},)"
                         R"("link":"https://blog.example/hello"})"));

    const WordPressPost again = WordPressPost::decode(json(encoded.constData()));
    EXPECT_EQ(again.id, post.id);
    EXPECT_EQ(again.title, post.title);
    EXPECT_EQ(again.excerpt, post.excerpt);
    EXPECT_EQ(again.link, post.link);
    EXPECT_FALSE(again.featuredMediaURL);
}

// A key the category does not use, here "count", is accepted and dropped, so the encoding holds
// only the id and the name.
TEST(WordPressCategoryTest, DecodesEncodesAndFailsNamingTheKey)
{
    const WordPressCategory category = WordPressCategory::decode(json(R"({"id": 3, "name": "News", "count": 12})"));
    EXPECT_EQ(category, (WordPressCategory{3, QStringLiteral("News")}));
    EXPECT_EQ(category.encode(), QByteArray(R"({"id":3,"name":"News"})"));

    // Each key is tried once missing and once with the wrong type: an id given as text must fail
    // even though "3" could be read as a number.
    const struct
    {
        const char *json;
        const char *key;
    } failures[] = {{R"({"name": "News"})", "id"},
                    {R"({"id": "3", "name": "News"})", "id"},
                    {R"({"id": 3})", "name"},
                    {R"({"id": 3, "name": 4})", "name"}};
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.json);
        try {
            WordPressCategory::decode(json(failure.json));
            ADD_FAILURE() << "decoded";
        } catch (const AppError &error) {
            // Only the beginning is compared, so these rows fix the record and the key but leave
            // the reason after them open.
            EXPECT_TRUE(error.description().startsWith(
                QStringLiteral("WordPressCategory: key \"%1\" ").arg(QLatin1String(failure.key))))
                << error.description().toStdString();
        }
    }
}

// Each unequal case changes one field and keeps the other, so a comparison that ignored either of
// them would fail.
TEST(WordPressCategoryTest, EqualOnlyWithTheSameIdAndName)
{
    const WordPressCategory news{3, QStringLiteral("News")};
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's argument at the comma.
    EXPECT_EQ(news, (WordPressCategory{3, QStringLiteral("News")}));
    EXPECT_NE(news, (WordPressCategory{3, QStringLiteral("Events")}));
    EXPECT_NE(news, (WordPressCategory{4, QStringLiteral("News")}));
}

// The id is text where a number is needed and the other keys are valid, so the error arises at the
// very value that must not appear in it.
TEST(WordPressPostTest, ErrorsNeverQuoteTheValues)
{
    try {
        WordPressPost::decode(json(R"({"id": "SECRET-VALUE", "title": {"rendered": ""}, "excerpt": {"rendered": ""},
                                       "link": ""})"));
        ADD_FAILURE() << "decoded";
    } catch (const AppError &error) {
        EXPECT_FALSE(error.description().contains(QStringLiteral("SECRET-VALUE")));
    }
}

} // namespace
