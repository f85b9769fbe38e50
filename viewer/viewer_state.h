#pragma once
// The viewer control's session state without any widget: status with its
// veto event, the host record, the remote size, rights and screen facts.
// Thread-safe: frames and commands arrive on worker threads.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_types.h"
#include "session/win_viewer.h"

namespace orvane {

// The text a status shows in place of the picture; empty for a picture.
std::string StatusText(ViewerStatus status);
// Whether the seconds of a countdown show under the text.
bool StatusShowsCounter(ViewerStatus status);
// A status the session never leaves: the close, the host's own end, the given-up
// reconnection. Nothing that arrives later (a late frame, a desktop report) revives it.
bool IsFinalStatus(ViewerStatus status);
// The log line of a status change, e.g. "[SetStatus] : Freezed".
std::string StatusChangeLogLine(ViewerStatus status);

class TViewerState {
  public:
    // Raised before every change; setting `canChange` false vetoes it.
    std::function<void(ViewerStatus previous, ViewerStatus next, bool& canChange)> OnStatusChanging;

    ViewerStatus Status() const;
    // False when the change was vetoed, nothing changed, or the status is final and the
    // new one is not.
    bool SetStatus(ViewerStatus status);

    int Width() const;
    int Height() const;
    void SetSize(int width, int height);

    THostPC HostPC() const;
    void SetHostPC(const THostPC& host);

    std::chrono::system_clock::time_point LastContact() const;
    void SetLastContact(std::chrono::system_clock::time_point when);

    bool FirstRender() const;
    void SetFirstRender(bool first);

  private:
    mutable std::mutex _mutex;
    ViewerStatus _status = Disconnected;
    int _width = 0, _height = 0;
    THostPC _host;
    std::chrono::system_clock::time_point _lastContact = std::chrono::system_clock::now();
    bool _firstRender = true;
};

}  // namespace orvane
