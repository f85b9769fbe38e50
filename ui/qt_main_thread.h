#pragma once
// The main-thread dispatch bound to Qt's event loop: the thread that creates
// it (the GUI thread) is the main thread.

#include <QObject>

#include "app/main_thread.h"

namespace orvane {

class TQtMainThread : public QObject, public IMainThread {
    Q_OBJECT
  public:
    TQtMainThread();
    void post(std::function<void()> fn) override;
    void invoke(std::function<void()> fn) override;
    bool isMainThread() const override;
};

}  // namespace orvane
