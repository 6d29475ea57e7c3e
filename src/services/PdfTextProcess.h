#pragma once

#include "services/DocumentTextReader.h"
#include "services/PdfTextOutput.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <qcorotask.h>

namespace quorvel {

// What a PDF reader child may use.
struct PdfTextLimits
{
    // The text returned, in UTF-8.
    qint64 textBytes = DocumentTextReader::maxTextBytes;
    // The child's address space: its program and libraries take less than a
    // tenth of it; a textbook's page needs a few megabytes.
    qint64 memoryBytes = 1'000'000'000;
    // A 200-page lecture reads in about 2 seconds.
    int processorSeconds = 300;
};

// Reads one PDF's text in a child process (quorvel-pdf-text), which can be
// ended at once: the PDF library cannot be stopped while it reads a page, and
// a small PDF can hold gigabytes of text operators. The child's memory and
// processor time are bounded, the text it may return too, and it dies with
// the app (even a killed one). Main thread only; one read per object.
class PdfTextProcess : public QObject
{
    Q_OBJECT
public:
    explicit PdfTextProcess(PdfTextLimits limits = {}, QString program = installedProgram(), QObject *parent = nullptr);
    // Kills the child when it still runs.
    ~PdfTextProcess() override;

    // The reader installed with the app (libexec/quorvel beside its bin),
    // else the one in its build folder.
    static QString installedProgram();

    // Whether the child's address space is bounded by the memory limit. Not
    // in a build under AddressSanitizer, whose shadow memory alone reserves
    // terabytes of address space: its reader could not start.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool boundsAddressSpace = false;
#else
    static constexpr bool boundsAddressSpace = true;
#endif

    // The text, as DocumentTextReader::readPdf gives it, with `progress`
    // called on the main thread after each page. Fails (AppError) as that
    // does, and with the limit that was passed (tooLarge, tooDemanding), when
    // cancelled (cancelled), or when the reader could not run (readerFailed).
    QCoro::Task<QString> read(QString path, DocumentTextReader::PageProgress progress);
    // Kills the child at once; read() then fails as cancelled.
    void cancel();

    // The child's process id while it runs, else 0.
    qint64 processId() const
    {
        return m_process.processId();
    }

signals:
    void ended();

private:
    void takeOutput();
    void end();
    QString outcome() const;
    [[noreturn]] void failForSignal(int signal) const;

    PdfTextLimits m_limits;
    QString m_program;
    QProcess m_process;
    PdfTextOutput m_output;
    DocumentTextReader::PageProgress m_progress;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace quorvel
