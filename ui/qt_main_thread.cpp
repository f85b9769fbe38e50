#include "ui/qt_main_thread.h"

#include <QThread>

namespace orvane {

TQtMainThread::TQtMainThread() = default;

void TQtMainThread::post(std::function<void()> fn) {
    // Queued calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void TQtMainThread::invoke(std::function<void()> fn) {
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(fn), Qt::BlockingQueuedConnection);
}

bool TQtMainThread::isMainThread() const {
    return QThread::currentThread() == thread();
}

}  // namespace orvane
