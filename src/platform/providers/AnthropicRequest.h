#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One content block of an Anthropic Messages request. Image and document
// bytes are kept raw and sent base64-encoded.
struct AnthropicContentBlock
{
    enum class Kind { Text, JpegImage, PdfDocument };

    Kind kind = Kind::Text;
    QString text;    // Kind::Text
    QByteArray data; // Kind::JpegImage, Kind::PdfDocument

    static AnthropicContentBlock makeText(QString text) { return {Kind::Text, std::move(text), {}}; }
    static AnthropicContentBlock makeJpegImage(QByteArray jpeg) { return {Kind::JpegImage, {}, std::move(jpeg)}; }
    static AnthropicContentBlock makePdfDocument(QByteArray pdf) { return {Kind::PdfDocument, {}, std::move(pdf)}; }
};

// An Anthropic Messages request of one user message. Only the fields the
// application sets exist here; every other field is left out.
struct AnthropicRequest
{
    QString model;
    int maxTokens = 0;
    std::optional<QString> system;
    QList<AnthropicContentBlock> userContent;
};

} // namespace quorvel
