#pragma once

#include "platform/qr/FrameSource.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace quorvel {

// The QR scanner's state (contacts/QrScannerSheet.qml): pictures from a
// frame source (the camera unless a test gives another), each read for a QR
// code off the main thread, one at a time (pictures arriving meanwhile are
// skipped). The first text read is delivered once through `codeScanned`, and
// the pictures stop. close() stops them too, also when the source's start
// completes after it. Without pictures the sheet says why (`problem`),
// never a black box. Main thread only.
class QrScannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
public:
    enum class State { Closed, Starting, Scanning, Unavailable, Delivered };
    Q_ENUM(State)
    using SourceFactory = std::function<std::unique_ptr<FrameSource>()>;

    explicit QrScannerModel(QObject *parent = nullptr);
    ~QrScannerModel() override;

    // Tests: where open() takes its pictures from.
    void setSourceFactory(SourceFactory factory);

    State state() const { return m_state; }
    QString problem() const { return m_problem; }
    // The newest picture, for the preview.
    const QImage &frame() const { return m_frame; }

    // Starts a new scan (a scanner delivers one code per opening).
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();

signals:
    void stateChanged();
    void frameChanged();
    void codeScanned(const QString &text);

private:
    void setState(State state, const QString &problem = {});
    void read(const QImage &frame);
    QCoro::Task<> readCode(QImage frame, quint64 opening);
    void deliver(const QString &text);

    SourceFactory m_sourceFactory;
    std::unique_ptr<FrameSource> m_source;
    State m_state = State::Closed;
    QString m_problem;
    QImage m_frame;
    bool m_reading = false;
    quint64 m_opening = 0;
};

} // namespace quorvel
