/*
 * Holds the host's clipboard text and keeps it in step across the viewer, an optional output file
 * and, on an X display, the system clipboard. Texts from the viewer arrive on engine threads and
 * are moved to the main thread, where Received stores them and puts them on the display. Host-side
 * texts go through SetText, which stores and sends them. Every stored text passes through Keep,
 * and sending runs on a serial worker so that slow retries never block the event loop.
 */
#include "host/host_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <fstream>
#include <thread>

#include "app/text_codec.h"
#include "session/clipboard.h"

namespace orvane {

THostClipboard::THostClipboard(std::shared_ptr<TVRTCDesktopControl> control, std::string viewerId,
                               int fullVersion, std::string outPath, bool useDisplay)
    : _control(std::move(control)),
      _viewerId(std::move(viewerId)),
      _version(fullVersion),
      _outPath(std::move(outPath)) {
    _control->SetOwnFullVersion(fullVersion);
    // The engine may ask from its own threads, which is why Text copies the value under _mutex.
    _control->GetClibBoard = [this] { return Text(); };
    // The queued call may run after this object is gone; the QPointer then turns it into a no-op.
    QPointer<THostClipboard> self(this);
    _control->OnReceiveClipboard = [self](const IPeerPtr&, const std::string& format,
                                          const std::string& text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, format, text] {
                if (self)
                    self->Received(format, text);
            },
            Qt::QueuedConnection);
    };
    if (useDisplay && QGuiApplication::platformName() == "xcb") {
        _display = QGuiApplication::clipboard();
        connect(_display, &QClipboard::dataChanged, this, [this] {
            const std::string text = _display->text().toStdString();
            // Skips the echo of a text that Received has just put on the display, and skips a text
            // the host already holds.
            if (text.empty() || text == _written || text == Text())
                return;
            SetText(text);
        });
    }
}

std::string THostClipboard::Text() const {
    std::lock_guard lock(_mutex);
    return _text;
}

void THostClipboard::Keep(const std::string& text) {
    {
        std::lock_guard lock(_mutex);
        _text = text;
    }
    if (OnChanged)
        OnChanged(text);
    if (!_outPath.empty()) {
        // Written whole and renamed, so a reader never sees half of it.
        const std::string temp = _outPath + ".part";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
        std::rename(temp.c_str(), _outPath.c_str());
    }
}

void THostClipboard::SetText(const std::string& text) {
    Keep(text);
    SendToViewer(text);
}

void THostClipboard::Received(const std::string& format, const std::string& text) {
    // Texts in any other format are ignored.
    if (format != "CLIPTXT")
        return;
    Keep(text);
    if (_display) {
        // Set before setText, so the dataChanged signal it triggers is recognised as our own
        // write.
        _written = text;
        _display->setText(QString::fromStdString(text));
    }
}

void THostClipboard::SendToViewer(const std::string& text) {
    if (text.empty())
        return;
    // The job holds only a weak pointer plus copies of the fields it needs, so a queued send does
    // not keep the control alive.
    std::weak_ptr<TVRTCDesktopControl> weak = _control;
    const std::string id = _viewerId;
    const int version = _version;
    // Sends retry for up to 3 s each: off the event loop.
    _sender.Push([weak, id, version, text] {
        auto control = weak.lock();
        if (!control)
            return;
        uint64_t channel = 0;
        bool sent;
        if (!ClipboardTextIsUtf16(version)) {
            sent = control->SecureSendPackToPeer(id, PkT_CLipTXT, "", channel, false, text,
                                                 kTextCommandTimeoutMs);
        } else {
            const std::string utf16 = Utf8ToUtf16LE(text);
            if (!THostProfile::WithVersion(version).ClipboardInPieces())
                sent = control->SecureSendPackToPeer(id, PkT_CLipTXT, "", channel, false, utf16,
                                                     kTextCommandTimeoutMs);
            else if (utf16.size() < kClipboardPieceSize)
                // The tag travels as one UTF-16LE unit: "4", then a zero byte.
                sent = control->SecureSendPackToPeer(id, PkT_CLipTXT, "", channel, false,
                                                     std::string(1, '\0') + utf16,
                                                     kTextCommandTimeoutMs);
            else
                sent = control->SecureSendClipboardToPeer(id, utf16, kTextCommandTimeoutMs);
            // RECBR follows only a successful UTF-16 send; the UTF-8 path for older versions sends
            // none.
            if (sent)
                control->SendFrame(id, Frame({"RECBR"}));
        }
        // A failed send is logged with the error flag set.
        control->WriteLog("[THostClipboard] " + std::to_string(text.size()) + " bytes of text " +
                              (sent ? "sent" : "not sent"),
                          !sent);
    });
}

}  // namespace orvane
