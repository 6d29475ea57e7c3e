#include "MarkdownRenderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <vector>

namespace quorvel {

namespace {

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;

constexpr const char *extensionNames[] = {"table", "tasklist", "strikethrough", "autolink"};

QString textOf(cmark_node *node)
{
    QString text;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        cmark_node *current = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER)
            continue;
        const cmark_node_type type = cmark_node_get_type(current);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
            text += QString::fromUtf8(cmark_node_get_literal(current));
        else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
            text += QLatin1Char(' ');
    }
    cmark_iter_free(iter);
    return text;
}

// Puts `replacement` where `node` was and frees `node`.
void replaceNode(cmark_node *node, cmark_node *replacement)
{
    cmark_node_replace(node, replacement);
    cmark_node_free(node);
}

cmark_node *textNode(const QString &text)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(node, text.toUtf8().constData());
    return node;
}

// Moves the children of `link` in front of it and removes it: the words of
// a link that may not be opened stay, without the link.
void unwrapLink(cmark_node *link)
{
    while (cmark_node *child = cmark_node_first_child(link))
        cmark_node_insert_before(link, child);
    cmark_node_free(link);
}

// Rewrites the tree so that nothing in it loads or runs: raw HTML goes,
// images become their alt text (linked when the address may be opened),
// links with other schemes lose their address. Nodes are collected first
// and changed afterwards, as the walk must not see a changed tree.
void makeSafe(cmark_node *document)
{
    std::vector<cmark_node *> changes;
    cmark_iter *iter = cmark_iter_new(document);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_LINK:
            changes.push_back(node);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);

    // Children come after their parents in the list: go backwards so a
    // node is changed before the node that holds it.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        cmark_node *node = *it;
        const QUrl address(QString::fromUtf8(cmark_node_get_url(node) ? cmark_node_get_url(node) : ""));
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            cmark_node_free(node);
            break;
        case CMARK_NODE_IMAGE: {
            QString alt = textOf(node).trimmed();
            if (alt.isEmpty())
                alt = QStringLiteral("image");
            cmark_node *replacement = textNode(alt);
            if (MarkdownRenderer::isOpenableLink(address)) {
                cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
                cmark_node_set_url(link, address.toString(QUrl::FullyEncoded).toUtf8().constData());
                cmark_node_append_child(link, replacement);
                replacement = link;
            }
            replaceNode(node, replacement);
            break;
        }
        case CMARK_NODE_LINK:
            if (MarkdownRenderer::isOpenableLink(address))
                cmark_node_set_title(node, "");
            else
                unwrapLink(node);
            break;
        default:
            break;
        }
    }
}

} // namespace

bool MarkdownRenderer::isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

QString MarkdownRenderer::toHtml(const QString &markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    // Without CMARK_OPT_UNSAFE the renderer also drops raw HTML and unsafe
    // addresses itself: a second guard behind makeSafe.
    const int options = CMARK_OPT_DEFAULT;
    ParserPtr parser(cmark_parser_new(options));
    for (const char *name : extensionNames) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray source = markdown.toUtf8();
    cmark_parser_feed(parser.get(), source.constData(), size_t(source.size()));
    NodePtr document(cmark_parser_finish(parser.get()));
    makeSafe(document.get());
    char *html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    // A rich-text view draws no form controls: task boxes become symbols.
    // Only the renderer writes these tags; the text's own HTML is gone.
    result.replace(QLatin1String("<input type=\"checkbox\" checked=\"\" disabled=\"\" />"), QStringLiteral("\u2611"));
    result.replace(QLatin1String("<input type=\"checkbox\" disabled=\"\" />"), QStringLiteral("\u2610"));
    return result;
}

} // namespace quorvel
