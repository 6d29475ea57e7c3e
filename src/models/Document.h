#pragma once

#include "RecordingInfo.h"
#include "platform/store/Value.h"

#include <QString>

#include <optional>

namespace quorvel {

// The kind of an imported study document, stored as its raw value.
enum class DocumentType { pdf, plainText };

QString rawValue(DocumentType type); // "pdf", "plainText"
std::optional<DocumentType> documentTypeFromRawValue(const QString &text);
// The kind of study document a file of this name is imported as, by its
// extension in any letter case: "pdf" a PDF, "txt" and "md" plain text;
// none for any other file.
std::optional<DocumentType> studyDocumentType(const QString &fileName);

// An imported PDF or plain-text file with its chat room. Identified by `id`;
// equal when all eleven fields are equal.
struct Document
{
    QString id;
    QString chatId;
    QString fileName;
    std::optional<QString> chatTitle;
    std::optional<qint64> fileSize;
    store::Timestamp timestamp;
    std::optional<QString> extractedText;
    std::optional<QString> aiAnalysis;
    DocumentType documentType = DocumentType::pdf;
    std::optional<QString> taskId;
    std::optional<QString> termId;

    // The coding keys leave out `chatTitle`: it is never written and reads
    // back as none. "id", "chatId", "fileName", "timestamp" and
    // "documentType" are required.
    store::Map encode() const;
    static Document decode(const store::Map &data);

    // A document has no length: its duration is always 0.
    RecordingInfo recordingInfo() const { return {id, fileName, 0}; }

    bool operator==(const Document &) const = default;
};

size_t qHash(const Document &document, size_t seed = 0);

} // namespace quorvel
