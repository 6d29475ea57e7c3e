/*
 * Renders Markdown to HTML and searches the result for pieces of text, so the tests fix what
 * matters in the output and leave its exact layout open. One table lists input that could load or
 * run something, with text that must be absent and text that must survive; another lists the
 * supported syntax with the HTML it gives. The last tests cover the rule for which links may be
 * opened, and input that is empty or broken.
 */
#include "platform/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct SafetyCase
{
    // Becomes the end of the test's name, for which gtest accepts only letters, digits and
    // underscores, without duplicates in a suite.
    const char *name;
    const char *markdown;
    // Text the output must not contain (lower-cased comparison).
    std::vector<const char *> forbidden;
    // Text the output must contain.
    std::vector<const char *> expected;
};

// Empty, but needed: it ties the row type to the TEST_P below and to the rows instantiated for it.
class MarkdownSafetyTest : public testing::TestWithParam<SafetyCase>
{
};

TEST_P(MarkdownSafetyTest, NothingLoadsOrRuns)
{
    const SafetyCase &c = GetParam();
    const QString html = MarkdownRenderer::toHtml(QString::fromUtf8(c.markdown));
    // Forbidden text is sought in lower case on both sides, so "JaVaScRiPt:" is found as
    // "javascript". Expected text is compared with the output exactly as it is.
    const QString lower = html.toLower();
    for (const char *text : c.forbidden)
        EXPECT_FALSE(lower.contains(QString::fromUtf8(text).toLower())) << text << " in " << html.toStdString();
    for (const char *text : c.expected)
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text << " not in " << html.toStdString();
}

// A row that forbids "href" wants no link at all, while the words of the link stay readable. A
// remote image turns into a link with its alt text as the label, or "image" when there is none, so
// nothing is fetched until the reader follows it. The inline script row forbids only the tag; the
// block row forbids the script's text as well.
INSTANTIATE_TEST_SUITE_P(
    Untrusted, MarkdownSafetyTest,
    testing::Values(
        SafetyCase{"scriptBlock", "<script>alert(1)</script>\n\nafter", {"<script", "alert(1)"}, {"after"}},
        SafetyCase{"inlineScript", "before <script>alert(1)</script> after", {"<script"}, {"before", "after"}},
        SafetyCase{"rawHtmlBlock", "<div onclick=\"run()\">x</div>", {"<div", "onclick"}, {}},
        SafetyCase{"rawImgTag", "<img src=\"https://tracker.example/p.png\">", {"<img", "tracker.example"}, {}},
        SafetyCase{"iframe", "<iframe src=\"https://evil.example\"></iframe>", {"<iframe", "evil.example"}, {}},
        SafetyCase{"javascriptLink", "[click](javascript:alert(1))", {"href", "javascript"}, {"click"}},
        SafetyCase{"javascriptMixedCase", "[click](JaVaScRiPt:alert(1))", {"href", "javascript"}, {"click"}},
        SafetyCase{"javascriptAutolink", "<javascript:alert(1)>", {"href"}, {}},
        SafetyCase{"dataLink", "[open](data:text/html;base64,PHNjcmlwdD4=)", {"href", "data:"}, {"open"}},
        SafetyCase{"fileLink", "[secrets](file:///etc/passwd)", {"href", "file:"}, {"secrets"}},
        SafetyCase{"relativeLink", "[here](../../etc/passwd)", {"href"}, {"here"}},
        SafetyCase{"remoteImage",
                   "![a chart](https://tracker.example/p.png)",
                   {"<img"},
                   {"<a href=\"https://tracker.example/p.png\">a chart</a>"}},
        SafetyCase{"dataImage", "![pixel](data:image/png;base64,iVBORw0KGgo=)", {"<img", "data:", "href"}, {"pixel"}},
        SafetyCase{"imageWithoutAlt", "![](https://x.example/a.png)", {"<img"}, {">image</a>"}},
        SafetyCase{"imageInsideLink", "[![logo](https://x.example/l.png)](https://x.example)", {"<img"}, {"logo"}},
        SafetyCase{"linkTitleDropped",
                   "[site](https://x.example \"<b>t</b>\")",
                   {"title="},
                   {"<a href=\"https://x.example\">site</a>"}}),
    [](const testing::TestParamInfo<SafetyCase> &info) { return std::string(info.param.name); });

// Has no forbidden list: a row fails only when one of its pieces is missing, and further output
// around them is accepted.
struct FormatCase
{
    const char *name;
    const char *markdown;
    std::vector<const char *> expected;
};

class MarkdownFormatTest : public testing::TestWithParam<FormatCase>
{
};

TEST_P(MarkdownFormatTest, RendersTheFlavour)
{
    const FormatCase &c = GetParam();
    const QString html = MarkdownRenderer::toHtml(QString::fromUtf8(c.markdown));
    for (const char *text : c.expected)
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text << " not in " << html.toStdString();
}

// Task list boxes come out as the characters U+2611 and U+2610, not as input elements. Escaping is
// checked on plain text: "<" and "&" become entities.
INSTANTIATE_TEST_SUITE_P(
    Gfm, MarkdownFormatTest,
    testing::Values(
        FormatCase{"table", "| a | b |\n|---|---|\n| 1 | 2 |", {"<table>", "<th>a</th>", "<td>2</td>"}},
        FormatCase{"taskList", "- [x] done\n- [ ] open", {"\u2611 done", "\u2610 open"}},
        FormatCase{"strikethrough", "~~gone~~", {"<del>gone</del>"}},
        FormatCase{"autolinkWeb", "see https://example.org/a now", {"<a href=\"https://example.org/a\">"}},
        FormatCase{"autolinkMail", "write to ada@example.org", {"<a href=\"mailto:ada@example.org\">"}},
        FormatCase{"httpLinkKept", "[site](http://example.org)", {"<a href=\"http://example.org\">site</a>"}},
        FormatCase{"mailtoLinkKept", "[mail](mailto:ada@example.org)", {"<a href=\"mailto:ada@example.org\">"}},
        FormatCase{"escapedText", "a < b & c", {"a &lt; b &amp; c"}},
        FormatCase{"emphasis", "**bold** and *it*", {"<strong>bold</strong>", "<em>it</em>"}}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST(MarkdownRendererTest, OpenableLinksAreWebAndMailOnly)
{
    const struct
    {
        const char *url;
        bool openable;
    } cases[] = {
        {"https://example.org", true},
        {"HTTP://example.org/x", true},
        {"mailto:ada@example.org", true},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"mailto:", false},
        {"relative/path", false},
        {"ftp://example.org", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownRenderer::isOpenableLink(QUrl(QString::fromLatin1(c.url))), c.openable) << c.url;
}

TEST(MarkdownRendererTest, EmptyAndOddInputNeverFail)
{
    EXPECT_TRUE(MarkdownRenderer::toHtml(QString()).isEmpty());
    // Combines a four-byte UTF-8 character, which takes two QChars, with a link and a code fence
    // that are never closed.
    const QString odd = QString::fromUtf8("\xF0\x9F\x98\x80 [unclosed](http://x \n```\ncode <b>");
    // The tag sits inside the unclosed fence, and even there it must not reach the output as
    // markup.
    EXPECT_FALSE(MarkdownRenderer::toHtml(odd).contains(QLatin1String("<b>")));
}

} // namespace
} // namespace quorvel
