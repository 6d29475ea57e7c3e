/*
 * Renders Markdown to HTML whenever the text changes and passes clicked links to a replaceable
 * opener.
 */
#include "MarkdownViewModel.h"

#include "platform/markdown/MarkdownRenderer.h"

#include <QDesktopServices>

namespace quorvel {

MarkdownViewModel::MarkdownViewModel(QObject *parent)
    : QObject(parent)
    , m_openUrl(&QDesktopServices::openUrl)
{
}

void MarkdownViewModel::setMarkdown(const QString &markdown)
{
    // The test of m_html lets a first call with empty text through, which equals the initial
    // m_markdown but was never rendered.
    if (m_markdown == markdown && !m_html.isEmpty())
        return;
    m_markdown = markdown;
    m_html = MarkdownRenderer::toHtml(markdown);
    emit markdownChanged();
}

bool MarkdownViewModel::openLink(const QString &link)
{
    const QUrl url(link);
    return MarkdownRenderer::isOpenableLink(url) && m_openUrl(url);
}

} // namespace quorvel

#include "moc_MarkdownViewModel.cpp"
