#pragma once

#include <QObject>

#include <chrono>

namespace quorvel {

// A timer driven by a Clock: a QTimer for the real clock, explicit advances
// for the manual clock. Emits timeout() on the thread that owns it.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

signals:
    void timeout();

private:
    bool m_singleShot = false;
};

} // namespace quorvel
