/*
 * Compares the calling thread with the application object's; without that object, any caller
 * passes.
 */
#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace quorvel {

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace quorvel
