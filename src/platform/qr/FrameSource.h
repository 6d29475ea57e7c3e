#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace quorvel {

// Where the QR scanner's pictures come from: the camera (CameraFrameSource),
// or in tests a sequence of images. start() may complete at once or later:
// `started` or `unavailable` follows. stop() ends the pictures, also those of
// a start still under way. Main thread only.
class FrameSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Started and not stopped: pictures are coming.
    virtual bool isRunning() const = 0;

signals:
    void started();
    // No picture will come; `reason` says why, for the person waiting.
    void unavailable(const QString &reason);
    void frameArrived(const QImage &frame);
};

} // namespace quorvel
