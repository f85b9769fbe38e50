#pragma once
// A request to end from outside (SIGTERM, SIGINT, SIGHUP: the parent went
// away and took its children with it, a logout, Ctrl+C) becomes the window's
// own close on the main thread, so the session ends as every other exit does:
// the parent told when it can be, the database closed, exit code 0.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orvane {

class TTermSignals : public QObject {
    Q_OBJECT
  public:
    // `onSignal` runs on the main thread with the signal's name, once.
    explicit TTermSignals(std::function<void(const char* name)> onSignal,
                          QObject* parent = nullptr);
    ~TTermSignals() override;

  private:
    void OnReadable();

    std::function<void(const char*)> _onSignal;
    QSocketNotifier* _notifier = nullptr;
    bool _fired = false;
};

}  // namespace orvane
