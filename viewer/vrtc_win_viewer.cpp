#include "viewer/vrtc_win_viewer.h"

#include <QPainter>

#include "app/main_thread.h"
#include "app/txtlog.h"

namespace orvane {

TVRTCWinViewer::TVRTCWinViewer(QWidget* parent) : QWidget(parent) {
    setObjectName("RTCViewer");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
}

TVRTCWinViewer::~TVRTCWinViewer() { *_alive = false; }

void TVRTCWinViewer::OnMain(std::function<void()> fn) {
    std::weak_ptr<bool> alive = _alive;
    PostToMain([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    });
}

void TVRTCWinViewer::WriteLog(const std::string& text, bool error) { GF_Log("[TVRTCWinViewer] " + text, error); }

void TVRTCWinViewer::Connect(const std::string& idRemote, ViewerStatus status) {
    _idRemote = idRemote;
    _active = true;
    SetStatus(status);
}

void TVRTCWinViewer::Disconnect() {
    _active = false;
    SetStatus(Disconnecting);
}

QImage TVRTCWinViewer::Picture() const {
    std::lock_guard lock(_mutex);
    return _picture;
}

void TVRTCWinViewer::SetDesktopControl(std::weak_ptr<IDesktopControl> control) { _control = std::move(control); }

std::string TVRTCWinViewer::GetID() const { return _idRemote; }

IPeerPtr TVRTCWinViewer::GetPeer() const {
    std::lock_guard lock(_mutex);
    return _peer;
}

void TVRTCWinViewer::SetPeer(const IPeerPtr& peer) {
    std::lock_guard lock(_mutex);
    _peer = peer;
}

void TVRTCWinViewer::SetStatus(ViewerStatus status) {
    if (!_state.SetStatus(status)) return;
    WriteLog("status " + std::to_string(status));
    OnMain([this, status] {
        if (OnStatusChanged) OnStatusChanged(status);
        update();
    });
}

bool TVRTCWinViewer::SetDesktop(int width, int height) {
    if (width < 0 || height < 0) return false;
    _state.SetSize(width, height);
    OnMain([this] { update(); });
    return true;
}

void TVRTCWinViewer::SetFrame(const IPeerPtr& peer) {
    TFrameCopy copy;
    if (!peer || !peer->CopyFrame(copy) || copy.width <= 0 || copy.height <= 0) return;
    // The picture owns its bytes: the paint never reads the peer's buffer.
    QImage image(copy.width, copy.height, QImage::Format_RGB32);
    const int row = copy.width * 4;
    for (int y = 0; y < copy.height; ++y)
        std::memcpy(image.scanLine(y), copy.pixels.data() + static_cast<size_t>(y) * row, row);
    {
        std::lock_guard lock(_mutex);
        _picture = std::move(image);
    }
    ++_framesShown;
    if (_state.FirstRender()) {
        _state.SetFirstRender(false);
        SetStatus(Connected);
        OnMain([this] {
            if (OnConnected) OnConnected();
        });
    }
    OnMain([this] { update(); });
}

void TVRTCWinViewer::DisconnectedByTheHost(TReasonsToDisconnect reason) {
    WriteLog("[DisconnectedByTheHost] Received");
    static const ViewerStatus kFor[] = {DisconnectedToUpdate, DisconnectedToRestart, DisconnectedByHost,
                                        DisconnectedToInstallService, DisconnectedToChangeDisplaySettings,
                                        DisconnectedToRestartSystem};
    if (reason >= 0 && reason < 6) SetStatus(kFor[reason]);
}

void TVRTCWinViewer::RequestInfoMonitor() {
    if (auto c = _control.lock())
        if (!c->SendFrame(_idRemote, Frame({"Req", "Screen"})))
            WriteLog("[TVRTCWinViewer.RequestInfoMonitor] fails ", true);
}

void TVRTCWinViewer::SetRights(bool onlyViewing, bool fileSharing, std::optional<bool> privateMode) {
    _onlyViewing = onlyViewing;
    _fileSharing = fileSharing;
    if (privateMode) _privateMode = *privateMode;
}

void TVRTCWinViewer::SetScreenResolutions(const std::vector<TVRTCScreenResolution>& modes) {
    std::lock_guard lock(_mutex);
    _modes = modes;
}

void TVRTCWinViewer::HostMonitorSwitched() {
    SetStatus(ChangingScreen);
    _monitorChanged = true;
    {
        std::lock_guard lock(_mutex);
        _picture = QImage();
    }
    RequestInfoMonitor();
}

void TVRTCWinViewer::ScreenInfo(int, int, bool, int activeMonitor, int) { _activeMonitor = activeMonitor; }

void TVRTCWinViewer::MonitorsChanged(int count, int activeMonitor) {
    if (count >= 1) _activeMonitor = activeMonitor;
}

void TVRTCWinViewer::ChangeMonitorResolution(int width, int height) {
    WriteLog("remote resolution " + std::to_string(width) + "x" + std::to_string(height));
}

void TVRTCWinViewer::ChangeVideoQuality(TVRTCVideoQualty quality) {
    WriteLog("quality changed by another controller: " + VideoQualityName(quality));
}

void TVRTCWinViewer::PrivateModeEvent(bool active) {
    _privateModeOn = active;
    OnMain([this] { update(); });
}

void TVRTCWinViewer::RemotePointer(const TRemotePointer&) {}

void TVRTCWinViewer::CustomCursorImage(const TCursorIcon& icon) {
    std::lock_guard lock(_mutex);
    _customPng = icon.png;
}

bool TVRTCWinViewer::SameCustomCursorImage(const std::string& png) const {
    std::lock_guard lock(_mutex);
    return png == _customPng;
}

void TVRTCWinViewer::SendChatMessage(const std::string& json) {
    if (auto c = _control.lock()) c->SendChatMessage(_idRemote, json);
}

int64_t TVRTCWinViewer::HostFullVersion() {
    IPeerPtr peer = GetPeer();
    return peer ? peer->GetFullversionRemote() : 0;
}

void TVRTCWinViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const ViewerStatus status = _state.Status();
    const QImage picture = Picture();
    if (status == Connected && !picture.isNull()) {
        // Fit: scaled with its proportions kept, centred.
        const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                           size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
        if (_privateModeOn) {
            p.setPen(Qt::yellow);
            p.drawText(target.adjusted(8, 8, -8, -8), Qt::AlignTop | Qt::AlignRight, "Privacy screen on");
        }
        return;
    }
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::fromStdString(StatusText(status)));
}

}  // namespace orvane
