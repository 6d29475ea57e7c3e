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
// the app (even a killed one). At most maxReadersAtOnce children run in the
// whole app, each bounded to its memory limit: a read beyond them waits for
// its turn, in the order the reads began. Main thread only; one read per
// object.
class PdfTextProcess : public QObject
{
    Q_OBJECT
public:
    // Two readers take at most twice their memory limit, whatever the number
    // of PDFs imported at once.
    static constexpr int maxReadersAtOnce = 2;

    explicit PdfTextProcess(PdfTextLimits limits = {}, QString program = PdfTextProcess::program(),
                            QObject *parent = nullptr);
    // Kills the child when it still runs.
    ~PdfTextProcess() override;

    // The reader installed with the app: libexec/quorvel beside its bin, the
    // same in the build folder, which is laid out as the installation. The
    // app never runs another.
    static QString installedProgram();
    // The reader a new object runs: the installed one, or the one given to
    // useProgram.
    static QString program();
    // For programs that do not run from the app's folder (the tests): the
    // reader they run.
    static void useProgram(const QString &program);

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
    // cancelled (cancelled), or when the reader could not run (readerFailed:
    // an installation without its reader says so), or was ended from outside
    // the app (readerFailed: by the user or the system's out-of-memory killer).
    QCoro::Task<QString> read(QString path, DocumentTextReader::PageProgress progress);
    // Kills the child at once, or ends the wait for its turn; read() then
    // fails as cancelled.
    void cancel();
    // Whether the read waits for another reader to end.
    bool isWaitingForATurn() const;

    // The child's process id while it runs, else 0.
    qint64 processId() const
    {
        return m_process.processId();
    }

signals:
    void ended();
    // This read may start its child now (or was cancelled while it waited).
    void turnCame();

private:
    void takeOutput();
    void end();
    // Gives this read's turn to the read that waited longest, if any.
    void passTurn();
    QString outcome() const;
    [[noreturn]] void failForSignal(int signal) const;

    PdfTextLimits m_limits;
    QString m_program;
    QProcess m_process;
    PdfTextOutput m_output;
    DocumentTextReader::PageProgress m_progress;
    bool m_cancelled = false;
    bool m_ended = false;
    bool m_holdsTurn = false;
};

} // namespace quorvel
