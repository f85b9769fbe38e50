#pragma once
// Runs Qt's event loop until a condition holds, bounded.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace orvane::test {

inline bool Pump(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace orvane::test
