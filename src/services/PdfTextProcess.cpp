#include "PdfTextProcess.h"

#include "platform/system/AppError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <qcorosignal.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvel {

namespace {

[[noreturn]] void failPdfReading(DocumentTextReader::ErrorCode code, const QString &reason)
{
    throw AppError(DocumentTextReader::errorDomain, code, reason);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
void boundChild(const PdfTextLimits &limits, pid_t app)
{
    // Killed when the app ends, however it ends; an app that ended before
    // this line ran has a child with another parent already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != app)
        ::_exit(127);
    if constexpr (PdfTextProcess::boundsAddressSpace) {
        const rlimit memory{rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    // SIGXCPU at the limit, SIGKILL a second later should it be caught.
    const rlimit processor{rlim_t(limits.processorSeconds), rlim_t(limits.processorSeconds) + 1};
    ::setrlimit(RLIMIT_CPU, &processor);
    // A reader that ran out of memory aborts: no core file for that.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

QString &programInUse()
{
    static QString program;
    return program;
}

// The reads that hold a turn, and those that wait for one, oldest first.
int readersRunning = 0;
std::deque<PdfTextProcess *> &readsWaiting()
{
    static std::deque<PdfTextProcess *> waiting;
    return waiting;
}

} // namespace

PdfTextProcess::PdfTextProcess(PdfTextLimits limits, QString program, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_program(std::move(program))
    , m_output(limits.textBytes)
{
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([limits, app = ::getpid()] { boundChild(limits, app); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PdfTextProcess::takeOutput);
    connect(&m_process, &QProcess::finished, this, &PdfTextProcess::end);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });
}

PdfTextProcess::~PdfTextProcess()
{
    disconnect(&m_process, nullptr, this, nullptr);
    std::erase(readsWaiting(), this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    passTurn();
}

QString PdfTextProcess::installedProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" QUORVEL_PDF_TEXT_FROM_BINDIR);
}

QString PdfTextProcess::program()
{
    return programInUse().isEmpty() ? installedProgram() : programInUse();
}

void PdfTextProcess::useProgram(const QString &program)
{
    programInUse() = program;
}

QCoro::Task<QString> PdfTextProcess::read(QString path, DocumentTextReader::PageProgress progress)
{
    QPointer<PdfTextProcess> self(this);
    m_progress = std::move(progress);
    if (!QFileInfo(m_program).isExecutable())
        failPdfReading(DocumentTextReader::readerFailed,
                       QStringLiteral("The PDF reader could not be started: this installation of Quorvel lacks it "
                                      "(%1). Install Quorvel again.")
                           .arg(m_program));
    if (readersRunning < maxReadersAtOnce) {
        ++readersRunning;
        m_holdsTurn = true;
    } else {
        readsWaiting().push_back(this);
        co_await qCoro(this, &PdfTextProcess::turnCame);
        if (!self)
            throw DocumentTextReader::cancellation();
    }
    if (m_cancelled) {
        passTurn();
        throw DocumentTextReader::cancellation();
    }
    m_process.start(m_program, {QString::number(m_limits.textBytes), path});
    if (!m_ended)
        co_await qCoro(this, &PdfTextProcess::ended);
    if (!self)
        throw DocumentTextReader::cancellation();
    const QString text = outcome();
    co_return text;
}

void PdfTextProcess::cancel()
{
    m_cancelled = true;
    if (std::erase(readsWaiting(), this) > 0)
        QMetaObject::invokeMethod(this, &PdfTextProcess::turnCame, Qt::QueuedConnection);
    m_process.kill();
}

bool PdfTextProcess::isWaitingForATurn() const
{
    return std::find(readsWaiting().cbegin(), readsWaiting().cend(), this) != readsWaiting().cend();
}

void PdfTextProcess::passTurn()
{
    if (!std::exchange(m_holdsTurn, false))
        return;
    if (readsWaiting().empty()) {
        --readersRunning;
        return;
    }
    // Handed over, never freed: a read that begins meanwhile cannot take it.
    PdfTextProcess *next = readsWaiting().front();
    readsWaiting().pop_front();
    next->m_holdsTurn = true;
    QMetaObject::invokeMethod(next, &PdfTextProcess::turnCame, Qt::QueuedConnection);
}

void PdfTextProcess::takeOutput()
{
    if (!m_output.take(m_process.readAllStandardOutput(), m_progress))
        m_process.kill();
}

void PdfTextProcess::end()
{
    if (m_ended)
        return;
    // What the child wrote just before it ended.
    takeOutput();
    m_ended = true;
    passTurn();
    // From the event loop: the reading resumes there, and may delete this
    // object, never inside QProcess's own signal.
    QMetaObject::invokeMethod(this, &PdfTextProcess::ended, Qt::QueuedConnection);
}

QString PdfTextProcess::outcome() const
{
    if (m_cancelled)
        throw DocumentTextReader::cancellation();
    if (m_output.overflowed())
        throw DocumentTextReader::pdfTooLarge(m_limits.textBytes);
    if (m_output.state() == PdfTextOutput::State::broken)
        failPdfReading(DocumentTextReader::readerFailed, QStringLiteral("The PDF reader's answer could not be read."));
    if (m_process.error() == QProcess::FailedToStart)
        failPdfReading(DocumentTextReader::readerFailed,
                       QStringLiteral("The PDF reader could not be started: %1").arg(m_process.errorString()));
    if (m_process.exitStatus() == QProcess::CrashExit)
        failForSignal(m_process.exitCode());
    if (m_output.state() == PdfTextOutput::State::text && m_process.exitCode() == 0)
        return m_output.body();
    if (m_output.state() == PdfTextOutput::State::error)
        throw AppError(DocumentTextReader::errorDomain, m_output.errorCode(), m_output.body());
    failPdfReading(DocumentTextReader::readerFailed, QStringLiteral("The PDF reader ended without an answer."));
}

void PdfTextProcess::failForSignal(int signal) const
{
    // The processor limit sends SIGXCPU (which the reader does not catch, so
    // the SIGKILL that would follow never comes); running out of memory
    // aborts the reader (or, in a rare spot, faults it). Any other signal
    // came from outside the app: a user's kill, or the system's
    // out-of-memory killer (SIGKILL) when memory ran short as a whole.
    if (signal != SIGXCPU && signal != SIGABRT && signal != SIGSEGV && signal != SIGBUS)
        failPdfReading(DocumentTextReader::readerFailed,
                       QStringLiteral("The PDF reader was stopped from outside Quorvel (%1), by a user or by the "
                                      "system when memory ran short. Import the document again.")
                           .arg(QString::fromLocal8Bit(::strsignal(signal))));
    if (signal == SIGXCPU)
        failPdfReading(DocumentTextReader::tooDemanding,
                       QStringLiteral("Reading the PDF took more than %1, the most a document may take. "
                                      "Split it into smaller files and import them one by one.")
                           .arg(m_limits.processorSeconds == 1
                                    ? QStringLiteral("1 second")
                                    : QStringLiteral("%1 seconds").arg(m_limits.processorSeconds)));
    failPdfReading(DocumentTextReader::tooDemanding,
                   QStringLiteral("Reading the PDF needed more than %1 MB of memory, the most a document may use, "
                                  "or the file is damaged.")
                       .arg(m_limits.memoryBytes / 1'000'000));
}

} // namespace quorvel

#include "moc_PdfTextProcess.cpp"
