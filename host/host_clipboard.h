#pragma once
// The reference host's clipboard: a text of its own (set with an option or
// a line on standard input), the X display's clipboard when the host runs on
// one, and the exchange with the viewer as a host of the chosen version
// speaks it: older hosts answer "|GetClip|" and send UTF-8, current ones send
// UTF-16LE (long texts in pieces) and then "|RECBR|" so that the viewer hands
// the text on at once.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "session/desktop_control.h"
#include "session/serial_worker.h"

class QClipboard;

namespace orvane {

class THostClipboard : public QObject {
    Q_OBJECT
  public:
    // `outPath`: the clipboard's text is written there each time it changes
    // (empty: not written). `useDisplay`: follow the X display's clipboard.
    THostClipboard(std::shared_ptr<TVRTCDesktopControl> control, std::string viewerId,
                   int fullVersion, std::string outPath, bool useDisplay);

    // A text copied on the host: kept and sent to the viewer.
    void SetText(const std::string& text);
    // The clipboard's text changed (main thread), from either side.
    std::function<void(const std::string& text)> OnChanged;
    std::string Text() const;

  private:
    void Received(const std::string& format, const std::string& text);
    void Keep(const std::string& text);
    void SendToViewer(const std::string& text);

    std::shared_ptr<TVRTCDesktopControl> _control;
    const std::string _viewerId;
    const int _version;
    const std::string _outPath;
    QClipboard* _display = nullptr;
    mutable std::mutex _mutex;
    std::string _text;
    // The text last written to the display's clipboard by us, not to be sent back.
    std::string _written;
    // Sends to the viewer, in the order the texts were copied (each retries for
    // up to 3 s); last, so that it stops before anything it uses goes.
    TSerialWorker _sender;
};

}  // namespace orvane
