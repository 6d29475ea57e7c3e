/*
 * Runs the default camera into a video sink and passes each frame on as an image. The camera
 * exists from start() to stop(), while the capture session and the sink last as long as the
 * object.
 */
#include "CameraFrameSource.h"

#include <QMediaDevices>
#include <QVideoFrame>

namespace quorvel {

CameraFrameSource::CameraFrameSource(QObject *parent)
    : FrameSource(parent)
{
    m_capture.setVideoSink(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // A frame that arrives after stop(), or before the camera is active, is dropped.
        if (isRunning())
            emit frameArrived(frame.toImage());
    });
}

CameraFrameSource::~CameraFrameSource()
{
    stop();
}

void CameraFrameSource::start()
{
    // Set as soon as a start is under way, so a second start() does not create another camera.
    if (m_camera)
        return;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        emit unavailable(tr("No camera was found on this computer."));
        return;
    }
    m_camera = new QCamera(device, this);
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            emit started();
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &description) {
        // Stopped before the signal, so that a receiver can call start() again.
        stop();
        emit unavailable(tr("The camera cannot be used: %1").arg(description));
    });
    m_capture.setCamera(m_camera);
    m_camera->start();
}

void CameraFrameSource::stop()
{
    if (!m_camera)
        return;
    m_camera->disconnect(this);
    m_camera->stop();
    m_capture.setCamera(nullptr);
    m_camera->deleteLater();
    m_camera = nullptr;
}

bool CameraFrameSource::isRunning() const
{
    return m_camera && m_camera->isActive();
}

} // namespace quorvel

#include "moc_CameraFrameSource.cpp"
