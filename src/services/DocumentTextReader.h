#pragma once

#include "models/Document.h"
#include "platform/system/ErrorDomains.h"

#include <QString>

#include <functional>

namespace quorvel {

// The text of an imported study document: a PDF's text layer, page by page,
// or a text file's characters. Blocking: run it off the main thread. Every
// failure throws AppError (domain "DocumentManager") with a reason a person
// can act on; a document that gives no text is a failure, never an empty
// chat.
class DocumentTextReader
{
public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::documentManager;
    enum ErrorCode { couldNotOpenPdf = 2, noTextLayer = 3, emptyFile = 4, unknownEncoding = 5, notText = 6 };

    // Called after each page with the pages read so far and the page count.
    using PageProgress = std::function<void(int pagesRead, int pageCount)>;

    static QString read(const QString &path, DocumentType type, const PageProgress &progress = {});

    // Each page's text followed by two line breaks. A PDF that cannot be
    // opened, is locked, or whose pages hold no text at all (a scan) fails.
    static QString readPdf(const QString &path, const PageProgress &progress = {});
    // The file read in the encoding it declares (a byte-order mark, or a
    // "coding:"/"charset=" note on its first line), else as UTF-8. A file
    // that is empty, holds NUL bytes, or is no valid UTF-8 and declares
    // nothing fails: it is never read as garbled text.
    static QString readPlainText(const QString &path);

private:
    static QString decodeText(const QByteArray &bytes);
};

} // namespace quorvel
