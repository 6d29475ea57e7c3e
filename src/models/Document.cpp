/*
 * Converts an imported study document to and from its stored map, and picks its kind from a file
 * name. encode() chains the fields through a DocumentWriter; decode() reads them back through a
 * DocumentReader, whose AppError reaches the caller when a required field is missing or mistyped.
 * The keys are spelled out in both methods, so renaming one means changing both.
 */
#include "Document.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "FiledGroup.h"
#include "HashBuilder.h"
#include "platform/system/RawValueTable.h"

#include <QFileInfo>

namespace quorvel {

namespace {

// Serves both directions of the conversion. The texts are stored, so changing one makes documents
// already saved with it fail to decode.
constexpr RawValueTable documentTypes(std::array<RawValueEntry<DocumentType>, 2>{{
    {DocumentType::pdf, "pdf"},
    {DocumentType::plainText, "plainText"},
}});

} // namespace

QString rawValue(DocumentType type)
{
    return documentTypes.rawValue(type);
}

std::optional<DocumentType> documentTypeFromRawValue(const QString &text)
{
    return documentTypes.fromRawValue(text);
}

std::optional<DocumentType> studyDocumentType(const QString &fileName)
{
    // suffix() is what follows the last dot: "notes.v2.PDF" gives "pdf", while a name without a
    // dot gives empty text and ends as none.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return DocumentType::pdf;
    if (extension == QLatin1String("txt") || extension == QLatin1String("md"))
        return DocumentType::plainText;
    return std::nullopt;
}

store::Map Document::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("chatId"), chatId)
        .set(QStringLiteral("fileName"), fileName)
        .setIfPresent(QStringLiteral("fileSize"), fileSize)
        .set(QStringLiteral("timestamp"), timestamp)
        .setIfPresent(QStringLiteral("extractedText"), extractedText)
        .setIfPresent(QStringLiteral("aiAnalysis"), aiAnalysis)
        .set(QStringLiteral("documentType"), rawValue(documentType))
        .setIfPresent(QStringLiteral("taskId"), taskId)
        .setIfPresent(QStringLiteral("termId"), termId)
        .take();
}

Document Document::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("Document"));
    Document document;
    document.id = reader.string(QStringLiteral("id"));
    document.chatId = reader.string(QStringLiteral("chatId"));
    document.fileName = reader.string(QStringLiteral("fileName"));
    document.fileSize = reader.optionalInteger(QStringLiteral("fileSize"));
    document.timestamp = reader.timestamp(QStringLiteral("timestamp"));
    document.extractedText = reader.optionalString(QStringLiteral("extractedText"));
    document.aiAnalysis = reader.optionalString(QStringLiteral("aiAnalysis"));
    document.documentType = reader.enumeration(QStringLiteral("documentType"), &documentTypeFromRawValue);
    // filedGroupKey chooses the key to read from the stored map, whereas encode() writes this
    // field under "taskId".
    document.taskId = reader.optionalString(filedGroupKey(data));
    document.termId = reader.optionalString(QStringLiteral("termId"));
    return document;
}

size_t qHash(const Document &document, size_t seed)
{
    // Must not take in a field that operator== ignores, or equal documents could hash differently.
    // chatTitle counts here although it is never stored.
    return HashBuilder(seed)
        .add(document.id)
        .add(document.chatId)
        .add(document.fileName)
        .add(document.chatTitle)
        .add(document.fileSize)
        .add(document.timestamp)
        .add(document.extractedText)
        .add(document.aiAnalysis)
        .add(rawValue(document.documentType))
        .add(document.taskId)
        .add(document.termId)
        .result();
}

} // namespace quorvel
