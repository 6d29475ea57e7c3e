#pragma once

#include "workflows/DocumentProcessingInfo.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "services/DocumentTextReader.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace quorvel {

class ImportProgress;
class PdfTextProcess;
class SecretStore;

namespace store {
class DocumentStore;
}

// Imports PDF and text files as study documents: each becomes a chat room
// of its own, listed in the library like a recording, whose transcript
// message holds the document's text (or, asked for, the AI's study notes
// on it). The text is read first, off the main thread: a document that
// gives none fails before anything is written, and the import's copy in the
// documents folder is removed however it ends. A PDF is read in a child
// process, so that an import can be cancelled at once and the app's end
// never waits for one. Imports may overlap; each works on ids of its own.
// Main thread only; owned by AppServices, so an import outlives the view that
// started it.
class DocumentManager : public QObject
{
    Q_OBJECT
public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::documentManager;
    enum ErrorCode { notSignedIn = 1, noStudyNotes = 7, notStudyDocument = 8, textTooLarge = 9 };
    static constexpr auto studyNotesModelId = "claude-sonnet-5-5";
    static constexpr auto textNotesPrompt =
        "This is a text document used for study. Please:\n1. Extract and organize the main content\n2. Identify "
        "key concepts and definitions\n3. Highlight important points\n4. Organize the information in a clear, "
        "structured format with headings and bullet points\n\nFormat your response to be useful for a student "
        "studying this material.\n\nHere's the document content:\n\n";
    static constexpr auto pdfNotesPrompt =
        "This is a PDF document used for study. Please:\n1. Extract and organize the main content\n2. Describe any "
        "diagrams, charts, or images in detail\n3. Identify key concepts and definitions\n4. Highlight important "
        "formulas or equations\n5. Organize the information in a clear, structured format with headings and "
        "bullet points\n\nFormat your response to be useful for a student studying this material.";
    // Titles longer than this are cut, with an ellipsis.
    static constexpr qsizetype maxTitleLength = 120;

    // The rooms are written to `store`; the AI's key is read from
    // `secrets` at each request; each import's line and Cancel are in
    // `imports`, beside the audio imports'. All three outlive the manager.
    DocumentManager(store::DocumentStore &store, const SecretStore &secrets, ImportProgress &imports,
                    QObject *parent = nullptr);
    // Stops the copies and kills the PDF readers still running: their
    // imports end as cancelled, and the program's end waits for none.
    ~DocumentManager() override;

    // `<documents>/Documents`, where an import keeps its copy while it runs.
    static QString documentsFolder();
    // Creates it (0700) when missing; a failure is logged.
    static void createDocumentsDirectory();
    // Removes, off the main thread, the copies in documentsFolder() that
    // imports cut short by a crash or a kill left (written before this
    // manager was made, at the start of the run); an import under way
    // writes its copy later and keeps it. Run once at start.
    QCoro::Task<> removeAbandonedCopies() const;
    // The chat title of a document named `fileName`: its name without the
    // extension, on one line, at most maxTitleLength characters, never blank
    // ("Untitled document"), so the library shows it instead of a date.
    static QString titleFor(const QString &fileName);

    // Imports the file at `sourcePath` for the account `uid`; the new chat
    // room's id. Fails (AppError, naming the file) without an account, for a
    // file that is not a PDF or text file, when the copy, the text or the
    // notes fail, for a text (or notes) larger than one stored document may
    // hold (textTooLarge, naming the limit; before anything is written), or
    // when the store refuses a write; then no room is listed and no copy is
    // left.
    QCoro::Task<QString> importStudyDocument(QString uid, QString sourcePath, bool generateNotes);
    // The document's text: a PDF page by page (with progress), a text file
    // in its declared encoding.
    QCoro::Task<QString> extractPDFText(DocumentProcessingInfo info);
    // The AI's study notes on the document; a failed or empty reply fails.
    QCoro::Task<QString> generateStudyNotes(DocumentProcessingInfo info);

    // An import's line ("Copying “slides.pdf”…", "Reading “slides.pdf”:
    // page 3 of 40") is in the ImportProgress under its document id. Its
    // Cancel stops its copy within a buffer's length, kills a PDF's reader
    // at once, lets a text file's read (bounded in size) finish and drops
    // its text. The import then fails with DocumentTextReader::cancelled
    // and writes nothing.
    static bool isCancellation(const AppError &error);

private:
    QCoro::Task<QString> documentText(DocumentProcessingInfo info, bool generateNotes);
    QCoro::Task<QString> storeDocument(QString uid, DocumentProcessingInfo info, QString text);
    // Shows each page read as the import's progress line.
    DocumentTextReader::PageProgress pageProgress(const DocumentProcessingInfo &info);
    void setProgress(const QString &documentId, const QString &line);
    void killReader(const QString &documentId);

    store::DocumentStore &m_store;
    const SecretStore &m_secrets;
    ImportProgress &m_imports;
    std::set<QString> m_running;                      // document ids
    std::map<QString, PdfTextProcess *> m_pdfReaders; // by document id, while one reads
    // The file system's time when this run began (file times are compared
    // with it, so not the app's clock).
    QDateTime m_startedAt = QDateTime::currentDateTimeUtc();
};

} // namespace quorvel
