#pragma once

#include "models/Document.h"

#include <QString>

namespace quorvel {

// What one study-document import knows of its document; never stored.
struct DocumentProcessingInfo
{
    QString id;       // the document id, a new UUID
    QString fileName; // the picked file's name
    qint64 fileSize = 0;
    DocumentType type = DocumentType::plainText;
    QString url; // the import's own copy in the documents folder
};

} // namespace quorvel
