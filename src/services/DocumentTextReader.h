#pragma once

#include "models/Document.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QString>

#include <functional>

namespace quorvel {

// The text of an imported study document: a PDF's text layer, page by page,
// or a text file's characters. Blocking: run it off the main thread (the app
// reads PDFs through PdfTextProcess, in a child process it can end). Every
// failure throws AppError (domain "DocumentManager") with a reason a person
// can act on; a document that gives no text is a failure, never an empty
// chat.
class DocumentTextReader
{
public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::documentManager;
    enum ErrorCode {
        couldNotOpenPdf = 2,
        noTextLayer = 3,
        emptyFile = 4,
        unknownEncoding = 5,
        notText = 6,
        tooLarge = 9,
        // Reading a PDF in a child process (PdfTextProcess):
        cancelled = 10,
        tooDemanding = 11, // past its memory or processor time
        readerFailed = 12
    };

    // The most text a document may hold: a text file's size, a PDF's text in
    // UTF-8. Its text is stored whole as
    // one chat message, which every later read of the chat carries and every
    // question to the AI sends along, and is held several times over in
    // memory while it is read and decoded. A lecture's notes, or a whole
    // textbook saved as text, come to a few megabytes at most; 10 MB leaves
    // them room while a log or data dump named ".txt" is refused at once.
    static constexpr qint64 maxTextBytes = 10'000'000;

    // Called after each page with the pages read so far and the page count.
    using PageProgress = std::function<void(int pagesRead, int pageCount)>;

    static QString read(const QString &path, DocumentType type, const PageProgress &progress = {});

    // Each page's text followed by two line breaks. A PDF that cannot be
    // opened, is locked, whose pages hold no text at all (a scan), or whose
    // text comes to more than `maxBytes` (tooLarge, the limit in its reason)
    // fails. One page's text is taken whole: its size is bounded only by the
    // memory the reading process may use.
    static QString readPdf(const QString &path, const PageProgress &progress = {}, qint64 maxBytes = maxTextBytes);
    // The file's text: as its byte-order mark says; else as UTF-8 when it is
    // valid UTF-8; else in the encoding its first line declares in an
    // editor's or markup's own form (`-*- coding: x -*-`, `vim: set
    // fileencoding=x`, a line `# coding: x`, `<?xml … encoding="x"?>`,
    // `<meta charset=x>`). A file that is larger than maxTextBytes (refused
    // before it is read), empty, holds NUL bytes, or is no valid UTF-8 and
    // declares nothing it can be read in fails: it is never read as garbled
    // text.
    static QString readPlainText(const QString &path);
    // Fails (tooLarge, the limit in its reason) for a text file of `size`
    // bytes larger than maxTextBytes.
    static void checkTextSize(qint64 size);
    // The failure (tooLarge) of a PDF whose text is over `maxBytes`.
    static AppError pdfTooLarge(qint64 maxBytes);
    // The failure of a read, or an import, that was cancelled.
    static AppError cancellation();

private:
    static QString decodeText(const QByteArray &bytes);
};

} // namespace quorvel
