#pragma once

#include "FrameSource.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoSink>

namespace quorvel {

// The pictures of the computer's default camera (Qt Multimedia). No camera,
// or one that refuses to start (in use, no permission), is reported through
// `unavailable` with a text that says so.
class CameraFrameSource : public FrameSource
{
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject *parent = nullptr);
    ~CameraFrameSource() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    QCamera *m_camera = nullptr; // a child while running; deleted later, since it may be stopped from its own signal
    QMediaCaptureSession m_capture;
    QVideoSink m_sink;
};

} // namespace quorvel
