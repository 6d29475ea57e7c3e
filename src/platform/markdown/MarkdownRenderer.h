#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

// Markdown (GitHub flavour: tables, task lists, strikethrough, autolinks) to
// the HTML a read-only rich-text view shows. The text is untrusted (AI
// replies, shared chats), so the output never loads or runs anything: raw
// HTML is dropped, an image becomes its alt text (a link to it when its
// address may be opened), and a link keeps its address only when it is
// http, https or mailto; any other link becomes its plain text.
class MarkdownRenderer
{
public:
    static QString toHtml(const QString &markdown);
    // Whether a link may be opened: http, https or mailto, with somewhere to
    // go (a host, or an address for mailto).
    static bool isOpenableLink(const QUrl &url);
};

} // namespace quorvel
