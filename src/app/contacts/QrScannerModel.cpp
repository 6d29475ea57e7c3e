/*
 * Runs one scan per opening: a source made by the factory sends pictures, one at a time is decoded
 * off the main thread, and the first text found ends the scan. The state decides whether a picture
 * or a result still counts, and the opening number tells results of an earlier scan apart.
 * Handlers run on the main thread, so the members need no lock.
 */
#include "app/contacts/QrScannerModel.h"

#include "platform/qr/CameraFrameSource.h"
#include "platform/qr/QrDecoder.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"

namespace quorvel {

QrScannerModel::QrScannerModel(QObject *parent)
    : QObject(parent)
    , m_sourceFactory([] { return std::make_unique<CameraFrameSource>(); })
{
}

QrScannerModel::~QrScannerModel()
{
    close();
}

void QrScannerModel::setSourceFactory(SourceFactory factory)
{
    m_sourceFactory = std::move(factory);
}

void QrScannerModel::open()
{
    assertMainThread();
    close();
    // A decode left over from the last opening no longer matches this number. It still holds
    // m_reading until it ends, so new pictures are only previewed until then.
    ++m_opening;
    m_frame = QImage();
    m_source = m_sourceFactory();
    FrameSource *source = m_source.get();
    connect(source, &FrameSource::started, this, [this, source] {
        // A start that completes after the sheet closed, or after a code
        // was read, ends at once.
        if (m_state != State::Starting) {
            source->stop();
            return;
        }
        setState(State::Scanning);
    });
    connect(source, &FrameSource::unavailable, this,
            [this](const QString &reason) { setState(State::Unavailable, reason); });
    connect(source, &FrameSource::frameArrived, this, &QrScannerModel::read);
    // Handlers and state are in place before start(), so a source that reports from within that
    // call is handled correctly.
    setState(State::Starting);
    source->start();
}

void QrScannerModel::close()
{
    if (m_source)
        m_source->stop();
    // The source stays until the next opening: a late start still finds
    // its handler, which stops it.
    if (m_state != State::Delivered)
        setState(State::Closed);
}

void QrScannerModel::read(const QImage &frame)
{
    if (m_state != State::Scanning && m_state != State::Starting)
        return;
    // The preview follows every accepted picture, even those skipped for decoding.
    m_frame = frame;
    emit frameChanged();
    if (m_reading)
        return;
    m_reading = true;
    detached(readCode(frame, m_opening), QStringLiteral("Reading a QR code"));
}

QCoro::Task<> QrScannerModel::readCode(QImage frame, quint64 opening)
{
    QPointer<QrScannerModel> self(this);
    // The work captures the picture alone and not this object, which may be destroyed before it
    // ends.
    auto reading = runOffThread([frame] { return QrDecoder::decode(frame); });
    const std::optional<QString> text = co_await std::move(reading);
    if (!self)
        co_return;
    // Cleared whatever opening the picture came from, or no later picture would be decoded.
    m_reading = false;
    // A picture of an earlier opening delivers nothing to this one.
    if (text && opening == m_opening)
        deliver(*text);
}

void QrScannerModel::deliver(const QString &text)
{
    // Checked again because close() leaves the opening number as it is: a text decoded after
    // closing is turned away here.
    if (m_state != State::Scanning && m_state != State::Starting)
        return;
    m_source->stop();
    // Set before the signal, so that a receiver calling close() finds the scan already delivered.
    setState(State::Delivered);
    emit codeScanned(text);
}

void QrScannerModel::setState(State state, const QString &problem)
{
    if (m_state == state && m_problem == problem)
        return;
    m_state = state;
    m_problem = problem;
    emit stateChanged();
}

} // namespace quorvel

#include "moc_QrScannerModel.cpp"
