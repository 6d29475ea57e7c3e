/*
 * Drives the view model without a desktop: an injected opener records the links let through, and
 * the HTML is read back after each change of the Markdown.
 */
#include "app/components/MarkdownViewModel.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(MarkdownViewModelTest, OnlyWebAndMailLinksReachTheDesktop)
{
    MarkdownViewModel model;
    QList<QUrl> opened;
    // The opener reports success for each URL, so a false from openLink is the model's own
    // refusal.
    model.setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    const struct
    {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://example.org/a", true}, {"mailto:ada@example.org", true}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},   {"data:text/html,x", false},      {"qrc:/Quorvel/shell/Main.qml", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.openLink(QString::fromLatin1(c.link)), c.opens) << c.link;
    // A refused link must not reach the opener at all: six cases, two entries.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0), QUrl("https://example.org/a"));
}

TEST(MarkdownViewModelTest, TheHtmlFollowsTheMarkdown)
{
    MarkdownViewModel model;
    model.setMarkdown("**bold** <script>x()</script>");
    EXPECT_TRUE(model.html().contains("<strong>bold</strong>"));
    EXPECT_FALSE(model.html().contains("<script"));
    model.setMarkdown("");
    EXPECT_FALSE(model.html().contains("bold"));
}
