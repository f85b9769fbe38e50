/*
 * Keeps the session logic of one remote viewer. Frames and host reports arrive on worker threads:
 * pictures and cursors go into the render panel's store, and status changes go through SetStatus.
 * SetStatus tells the connection monitor first, then lets the state veto the change, then repaints
 * and posts OnStatusChanged. Connect starts a watchdog thread that ticks the monitor about once a
 * second with the facts CurrentFacts gathers, and the monitor acts back through the lambdas the
 * constructor binds. Window callbacks go through OnMain, which stops delivering them once the
 * destructor clears the alive flag.
 */
#include "viewer/vrtc_win_viewer.h"

#include <QPainter>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/main_thread.h"
#include "app/txtlog.h"
#include "viewer/local_pointer.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

namespace {
// A steady clock, so a change of the wall clock cannot make frames look old or new; the
// frame-freshness test and the mouse timing both read it.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TVRTCWinViewer::TVRTCWinViewer(QWidget* parent) : QWidget(parent) {
    setObjectName("RTCViewer");
    setMinimumSize(320, 200);
    _proxy = new TRenderPanelProxy(this);
    SetUpLayout();
    SetUpMouse();
    SetUpKeys();
    // SetStatus locks _monitorMutex, so an action that reaches it can run while a monitor call
    // already holds that lock on the same thread; this is why that mutex is recursive.
    TConnectionMonitor::Actions a;
    a.status = [this] { return _state.Status(); };
    a.setStatus = [this](ViewerStatus s) { SetStatus(s); };
    // Each action that needs the desktop control locks the weak pointer and does nothing once the
    // control is gone.
    a.resetCall = [this] {
        if (auto c = _control.lock())
            c->ResetCalltoReconnect(_idRemote, false);
    };
    a.sendFrame = [this](const std::string& frame) {
        if (auto c = _control.lock())
            c->SendFrameDirect(_idRemote, frame);
    };
    // The status is set on the calling thread, but the window's handler runs on the main thread;
    // the second argument is not used.
    a.reconnect = [this](int attempt, int64_t) {
        SetStatus(TryToReconnect);
        OnMain([this, attempt] {
            if (OnReconnection)
                OnReconnection(attempt);
        });
    };
    a.log = [this](const std::string& line) { Trace(line); };
    a.setLastContact = [this](std::chrono::system_clock::time_point when) {
        _state.SetLastContact(when);
    };
    a.clearMonitorChanged = [this] { _monitorChanged = false; };
    // The counter text is written and shown on the main thread; ShowStatus decides whether it
    // appears under the status text.
    a.counterText = [this](const std::string& text) {
        OnMain([this, text] {
            _counterText = text;
            ShowStatus();
        });
    };
    _monitor = std::make_unique<TConnectionMonitor>(std::move(a));
}

void TVRTCWinViewer::SetUpMouse() {
    // A single-shot timer: each startTimer request arms it once for 8 ms, and its timeout runs
    // TimerTick on the widget's thread.
    _moveTimer.setSingleShot(true);
    TMouseInputHooks h;
    h.nowMs = [] { return NowMs(); };
    h.startTimer = [this] { _moveTimer.start(8); };
    h.send = [this](const std::string& frame) { return SendDesktopEvent(frame); };
    h.peerConnected = [this] { return IsPeerConnected(); };
    h.onlyViewing = [this] { return _onlyViewing.load(); };
    h.desktopSize = [this](int& w, int& h) {
        w = DesktopHostWidth();
        h = DesktopHostHeight();
    };
    // With no peer or no picture yet, the rotation is 0.
    h.rotation = [this] {
        const IPeerPtr peer = GetPeer();
        const TPicturePtr picture = peer ? peer->GetPicture() : nullptr;
        return picture ? picture->rotation : 0;
    };
    // The mouse input gets its minimum interval between sends from the environment.
    _mouse = std::make_unique<TMouseInput>(std::move(h), TMouseInput::MinIntervalFromEnvironment());
    connect(&_moveTimer, &QTimer::timeout, this, [this] { _mouse->TimerTick(); });
    _proxy->OnFilesDropped = [this](const std::vector<std::string>& paths, int x, int y) {
        // The host's pointer goes to the drop point, whatever moves the drag sent before:
        // the host names the folder under its pointer.
        if (!_onlyViewing) {
            _mouseX = x;
            _mouseY = y;
            _mouse->SendMouseMove(x, y);
        }
        if (OnFilesDropped)
            OnFilesDropped(paths, x, y);
    };
    _proxy->OnMouse = [this](const TPanelMouse& m) {
        // The right-button gestures see every action first (zoom and pan stay local).
        if (OfferToGestures(m))
            return;
        // Only Move updates _mouseX/_mouseY, the values GetMouseCoord returns. Press, release and
        // wheel pass their own coordinates without storing them.
        switch (m.kind) {
            case TPanelMouse::Move:
                _mouseX = m.x;
                _mouseY = m.y;
                _mouse->SendMouseMove(m.x, m.y);
                break;
            case TPanelMouse::Down:
                _mouse->SendMouseDown(m.button, m.x, m.y);
                break;
            case TPanelMouse::Up:
                _mouse->SendMouseUp(m.button, m.x, m.y);
                break;
            case TPanelMouse::DoubleClick:
                // The press of a double click arrives as this event: the host sees a press then
                // the double click, as with a Windows panel.
                _mouse->SendMouseDown(m.button, m.x, m.y);
                // Only the left button sends the double-click message; a double click with any
                // other button reaches the host as a press alone.
                if (m.button == TMouseButton::Left)
                    _mouse->SendDoubleClick();
                break;
            case TPanelMouse::Wheel:
                _mouse->SendMouseWheel(m.x, m.y, m.delta);
                break;
        }
    };
}

void TVRTCWinViewer::SetUpKeys() {
    TKeyInput::TLink link;
    link.send = [this](const std::string& frame) { return SendDesktopEvent(frame); };
    link.connected = [this] { return IsPeerConnected(); };
    link.peerSet = [this] { return GetPeer() != nullptr; };
    link.viewOnly = [this] { return _onlyViewing.load(); };
    link.log = [this](const std::string& line) { Trace(line); };
    _keys = std::make_unique<TKeyInput>(std::move(link));
}

// Exceptions from the key input are logged and go no further, so a button handler that calls this
// never sees them.
void TVRTCWinViewer::SendCtrlAltCanc() {
    try {
        _keys->SendCtrlAltCanc();
    } catch (const std::exception& e) {
        WriteLog(std::string("[SendCtrlAltCanc]: EX") + e.what(), true);
    }
}

void TVRTCWinViewer::SendReleaseAllSpecialKey() {
    try {
        _keys->SendReleaseAllSpecialKey();
    } catch (const std::exception& e) {
        WriteLog(std::string("[SendReleaseAllSpecialKey]: EX") + e.what(), true);
    }
}

// True only when a peer is set and it reports pcCONNECTED; every other connection state counts as
// not connected.
bool TVRTCWinViewer::IsPeerConnected() const {
    const IPeerPtr peer = GetPeer();
    return peer && peer->GetConnectionStatus() == pcCONNECTED;
}

bool TVRTCWinViewer::SendDesktopEvent(const std::string& frame) {
    // A frame the channel did not take is retried every 50 ms on this thread, for at most 500 ms:
    // input older than that is stale, and the user interface is held while it waits.
    constexpr int kRetryMs = 50, kBoundMs = 500;
    // The peer is fetched again on each round, so a peer that is cleared or closed during the
    // retries ends the loop at once. Trace: a failed send at waited 0, 50, and so on up to 500
    // gives 11 attempts and about 500 ms of sleeping, and the frame is dropped after the last
    // attempt. An exception is logged and is not retried.
    for (int waited = 0;; waited += kRetryMs) {
        const IPeerPtr peer = GetPeer();
        if (!peer)
            return false;
        const TPeerConnectionStatus st = peer->GetConnectionStatus();
        if (st == pcCLOSED || st == pcDISCONNECTED)
            return false;
        try {
            if (peer->SendDesktopEvent(frame))
                return true;
        } catch (const std::exception& e) {
            WriteLog(std::string("[SendDesktopEvent]: EX") + e.what(), true);
            return false;
        }
        if (waited >= kBoundMs) {
            WriteLog("[SendDesktopEvent] frame dropped after " + std::to_string(kBoundMs) + " ms",
                     true);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

TVRTCWinViewer::~TVRTCWinViewer() {
    *_alive = false;
    if (_THRecordVideo) {
        WriteLog("[Destroy] _THRecordVideo ");
        StopRecording();
    }
    // The watchdog is joined last; until then its ticks can still reach the monitor.
    StopWatchdog();
}

// CurrentFacts takes a snapshot of the viewer for one monitor tick, read from atomics, the state
// and the peer.
TConnectionMonitor::Facts TVRTCWinViewer::CurrentFacts() {
    TConnectionMonitor::Facts f;
    f.active = _active;
    f.closing = _closing;
    f.desktopShown = _desktopShown;
    // Without a picture to wait for, a connected call is not frozen.
    f.framesFlowing = NowMs() - _lastFrameMs < 1000 || !PictureRefusedText().empty();
    IPeerPtr peer = GetPeer();
    f.hasPeer = peer != nullptr;
    if (peer) {
        f.peerStatus = peer->GetConnectionStatus();
        const TPeerValues v = peer->GetValues();
        f.device = v.Device;
        f.session0 = v.isSession0;
    }
    f.serviceInstalled = _serviceInstalled;
    // The desktop control counts as present while the weak pointer has not expired; it is not
    // locked here.
    f.hasDesktopControl = !_control.expired();
    f.hostId = _idRemote;
    f.lastContact = _state.LastContact();
    return f;
}

void TVRTCWinViewer::StartWatchdog() {
    // A second start while the thread runs and is not closing does nothing. When _closing is set,
    // the old thread has left or is leaving its loop, so it is joined before a new one starts.
    if (_watchdog.joinable()) {
        if (!_closing)
            return;
        _watchdog.join();  // stopped from its own thread: it has ended or is ending
    }
    // _closing is cleared before the thread starts; otherwise the new loop would leave at once.
    _closing = false;
    Trace("[TTHControlConnection]: " + _idRemote + "  Started");
    _watchdog = std::thread([this] {
        for (;;) {
            // Up to a second, in steps of 20 ms, leaving at once when closing.
            for (int i = 0; i < 50 && !_closing; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (_closing)
                break;
            // Each round first checks the connection-without-picture case, then ticks the monitor
            // under its lock; a true result from Tick ends the thread.
            ConnectWithoutPicture();
            bool stop;
            {
                std::lock_guard lock(_monitorMutex);
                stop = _monitor->Tick(CurrentFacts());
            }
            if (stop)
                break;
        }
        Trace("[TTHControlConnection] Exit ");
    });
}

void TVRTCWinViewer::StopWatchdog() {
    _closing = true;
    // The window stops the watchdog on the main thread and waits for it. The
    // watchdog reaches the window only through posts to the main thread; were
    // it ever to stop itself, it leaves its loop at once and the window's next
    // start, stop or destruction joins it.
    if (_watchdog.joinable() && _watchdog.get_id() != std::this_thread::get_id())
        _watchdog.join();
}

int64_t TVRTCWinViewer::ConnectionSeconds() {
    std::lock_guard lock(_monitorMutex);
    return _monitor->ConnectionSeconds();
}

// Clearing the refusal makes the new call wait for a picture again. The two locks are taken one
// after the other and are never nested.
void TVRTCWinViewer::HostStartsNewCall() {
    {
        std::lock_guard lock(_mutex);
        _pictureRefused.clear();
    }
    std::lock_guard lock(_monitorMutex);
    _monitor->HostStartsNewCall();
}

// An empty reason clears the refusal, and ShowStatus goes back to the plain status text.
void TVRTCWinViewer::PictureRefused(const std::string& reason) {
    {
        std::lock_guard lock(_mutex);
        _pictureRefused = reason;
    }
    if (!reason.empty())
        Trace("[PictureRefused] shown in place of the picture: " + reason);
    ShowStatus();
}

std::string TVRTCWinViewer::PictureRefusedText() const {
    std::lock_guard lock(_mutex);
    return _pictureRefused;
}

void TVRTCWinViewer::SetCandidates(const TCandidates& c) {
    std::lock_guard lock(_mutex);
    _candidates = c;
}

TVRTCWinViewer::TCandidates TVRTCWinViewer::Candidates() const {
    std::lock_guard lock(_mutex);
    return _candidates;
}

// ShowStatus shows the refusal text only in Connecting or Connected, so a refused picture still
// needs all three conditions here to move Connecting to Connected. The watchdog calls this on
// every round.
void TVRTCWinViewer::ConnectWithoutPicture() {
    if (PictureRefusedText().empty() || _state.Status() != Connecting || !IsPeerConnected())
        return;
    Trace("[ConnectWithoutPicture] connected without the host's picture");
    SetStatus(Connected);
    // FirstRender makes OnConnected fire once per viewer, whether the first connection came from a
    // frame (SetFrame) or from here.
    if (_state.FirstRender()) {
        _state.SetFirstRender(false);
        OnMain([this] {
            if (OnConnected)
                OnConnected();
        });
    }
}

void TVRTCWinViewer::ResetFreezeAndReconnect() {
    std::lock_guard lock(_monitorMutex);
    _monitor->ResetFreezeAndReconnect();
}

void TVRTCWinViewer::OnMain(std::function<void()> fn) {
    // The posted call holds only a weak pointer, so it does not keep the flag alive. It runs fn
    // only while the flag still exists and is true, and the destructor sets it false before
    // teardown.
    std::weak_ptr<bool> alive = _alive;
    PostToMain([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a)
            fn();
    });
}

void TVRTCWinViewer::SetLogActive(const std::string& logPath, bool active, bool debugOn) {
    _log.SetLogActive(logPath, active, debugOn);
    _proxy->SetLogActive(logPath, active, debugOn);
}

void TVRTCWinViewer::WriteLog(const std::string& text, bool error) {
    // The viewer's own lines go to its log; before the window switches it on
    // (and in tools without one) they go to the program log.
    if (_log.IsOpen())
        _log.WriteLog(text, error);
    else
        GF_Log("[TVRTCWinViewer] " + text, error);
}

void TVRTCWinViewer::Trace(const std::string& text, bool error) {
    // Trace writes each line to the program log and to the viewer's own log.
    GF_Log(text, error);
    _log.WriteLog(text, error);
}

void TVRTCWinViewer::Connect(const std::string& idRemote, ViewerStatus status) {
    // The id and the active flag are set before the status and the watchdog, so the monitor's
    // first tick and the first frames already see them.
    _idRemote = idRemote;
    _active = true;
    SetStatus(status);
    StartWatchdog();
}

void TVRTCWinViewer::Disconnect() {
    _active = false;
    // The status changes while the watchdog still runs. The connection time is reset only after
    // the thread has been joined, so no tick can restart it.
    SetStatus(Disconnecting);
    StopWatchdog();
    std::lock_guard lock(_monitorMutex);
    _monitor->ResetConnectionTime();
}

void TVRTCWinViewer::SetActive(bool active) {
    _active = active;
    // The connection time counts what the operator could see: a minimised window pauses it.
    if (!_state.FirstRender()) {
        std::lock_guard lock(_monitorMutex);
        if (!active)
            _monitor->StopConnectionTime();
        else if (_state.Status() == Connected)
            _monitor->StartConnectionTime();
    }
    if (active)
        CalculateAndRepaintPanel();
}

void TVRTCWinViewer::SetDesktopShown(bool shown) {
    _desktopShown = shown;
    const ViewerStatus status = _state.Status();
    // Only Connected and RDPMinimized swap; in any other status the flag is just recorded.
    if (shown && status == RDPMinimized) {
        GF_Log("[SetRDPGUI] Status = Connected ");
        SetStatus(Connected);
    } else if (!shown && status == Connected) {
        SetStatus(RDPMinimized);
    }
}

QImage TVRTCWinViewer::Picture() const {
    return _proxy->Store().Image();
}

void TVRTCWinViewer::SetDesktopControl(std::weak_ptr<IDesktopControl> control) {
    _control = std::move(control);
}

std::string TVRTCWinViewer::GetID() const {
    return _idRemote;
}

IPeerPtr TVRTCWinViewer::GetPeer() const {
    std::lock_guard lock(_mutex);
    return _peer;
}

void TVRTCWinViewer::SetPeer(const IPeerPtr& peer) {
    std::lock_guard lock(_mutex);
    _peer = peer;
}

void TVRTCWinViewer::SetStatus(ViewerStatus status) {
    // The attempted status is logged before any check, so refused and vetoed changes also leave a
    // line.
    Trace(StatusChangeLogLine(status));
    const ViewerStatus previous = _state.Status();
    // A final status may still be replaced by another final one; only going back to a non-final
    // status is refused here.
    if (IsFinalStatus(previous) && !IsFinalStatus(status)) {
        Trace("[SetStatus] refused: the session has ended (status " + std::to_string(previous) +
              ")");
        return;
    }
    // The side effects of a status happen on every setting, a repeated one included, and
    // before a handler may veto the change.
    {
        std::lock_guard lock(_monitorMutex);
        _monitor->StatusChanging(status);
    }
    // The state refuses a veto or an unchanged status, so a repeated setting reaches the monitor
    // but does not repaint or post OnStatusChanged.
    if (!_state.SetStatus(status))
        return;
    WriteLog("status " + std::to_string(status));
    ShowStatus();
    CalculateAndRepaintPanel();
    OnMain([this, status] {
        if (OnStatusChanged)
            OnStatusChanged(status);
    });
}

void TVRTCWinViewer::ShowStatus() {
    const ViewerStatus status = _state.Status();
    std::string text = LF_TradStr(StatusText(status));
    // The refusal text replaces the status text only while the status is Connecting or Connected.
    if (const std::string refused = PictureRefusedText();
        !refused.empty() && (status == Connecting || status == Connected))
        text = refused;
    // Under the text: the seconds of a countdown, or the reconnection attempt.
    std::string under;
    // A countdown shows only while its text parses to a positive number. In TryToReconnect, a text
    // that StrToIntDef reads as negative, which includes any non-number since the default is -1,
    // is translated and gets "..." after it.
    if (StatusShowsCounter(status) && StrToIntDef(_counterText, 0) > 0)
        under = _counterText;
    else if (status == TryToReconnect && !_counterText.empty() && StrToIntDef(_counterText, -1) < 0)
        under = LF_TradStr(_counterText) + "...";
    _proxy->Store().SetStatus(status, text, under);
    const bool busy = StatusPointer(status) == TStatusPointer::Busy;
    // The cursor changes on the main thread. In Connected it is left alone, so the busy or arrow
    // choice never overrides the cursor shown over the picture.
    OnMain([this, busy, status] {
        if (status != Connected)
            setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor);
    });
    _proxy->SafeInvalidate();
}

void TVRTCWinViewer::resizeEvent(QResizeEvent*) {
    CalculateAndRepaintPanel();
}

bool TVRTCWinViewer::SetDesktop(int width, int height) {
    // Negative sizes are rejected with false. A zero width or height is stored and clears the
    // picture, so nothing stale is painted.
    if (width < 0 || height < 0)
        return false;
    _state.SetSize(width, height);
    if (width == 0 || height == 0)
        _proxy->Store().Clear();
    CalculateAndRepaintPanel();
    return true;
}

void TVRTCWinViewer::SetFrame(const IPeerPtr& peer) {
    // A minimised window takes no frames; a frame late after the close, or after the host
    // ended the session, changes nothing.
    if (!peer || !_active || IsFinalStatus(_state.Status()))
        return;
    // The peer's picture itself: the engine callback's copy is the only one,
    // and the panel, thumbnails, screenshots and the recording share it.
    TPicturePtr picture = peer->GetPicture();
    QImage image = SharedPictureImage(picture);
    if (image.isNull())
        return;
    // The size is read before the image is moved into the store; RecordPicture also gets the image
    // before that move.
    const int width = image.width(), height = image.height();
    RecordPicture(image);
    _proxy->Store().SetImage(std::move(image), std::move(picture));
    ++_framesShown;
    // This time stamp feeds framesFlowing in CurrentFacts.
    _lastFrameMs = NowMs();
    {
        std::lock_guard lock(_monitorMutex);
        _monitor->StartConnectionTime();
    }
    const ViewerStatus status = _state.Status();
    // The first frame of a call (or after a reconnection) makes the viewer connected.
    if (status != Connected && status != RDPMinimized && status != ChangingScreen &&
        !_monitorChanged) {
        Trace(viewer_lines::kFirstFrame + std::to_string(width) + "x" + std::to_string(height));
        SetStatus(Connected);
    }
    if (_state.FirstRender()) {
        _state.SetFirstRender(false);
        OnMain([this] {
            if (OnConnected)
                OnConnected();
        });
    }
    _proxy->PictureChanged();
}

void TVRTCWinViewer::DisconnectedByTheHost(TReasonsToDisconnect reason) {
    WriteLog("[DisconnectedByTheHost] Received");
    static const ViewerStatus kFor[] = {DisconnectedToUpdate,
                                        DisconnectedToRestart,
                                        DisconnectedByHost,
                                        DisconnectedToInstallService,
                                        DisconnectedToChangeDisplaySettings,
                                        DisconnectedToRestartSystem};
    // The reason indexes the table in enum order, 0 to 5; any other value leaves the status as it
    // is.
    if (reason >= 0 && reason < 6)
        SetStatus(kFor[reason]);
}

void TVRTCWinViewer::RequestInfoMonitor() {
    // Without a desktop control nothing is sent and nothing is logged; a send failure is only
    // logged.
    if (auto c = _control.lock())
        if (!c->SendFrame(_idRemote, Frame({"Req", "Screen"})))
            WriteLog("[TVRTCWinViewer.RequestInfoMonitor] fails ", true);
}

void TVRTCWinViewer::SetRights(bool onlyViewing, bool fileSharing,
                               std::optional<bool> privateMode) {
    _onlyViewing = onlyViewing;
    _proxy->Store().OnlyViewing = onlyViewing;
    _fileSharing = fileSharing;
    // A missing privateMode leaves the earlier availability unchanged.
    if (privateMode)
        _privateMode = *privateMode;
}

void TVRTCWinViewer::SetScreenResolutions(const std::vector<TVRTCScreenResolution>& modes) {
    WriteLog("[SetScreenResolutions]");
    {
        std::lock_guard lock(_mutex);
        // The modes are copied under _mutex, but the handler gets the caller's vector on the
        // calling thread.
        _modes = modes;
    }
    WriteLog("[SetScreenResolutions] _OnReceiveMonitorResolution");
    if (OnReceiveMonitorResolution)
        OnReceiveMonitorResolution(modes);
}

void TVRTCWinViewer::HostMonitorSwitched() {
    {
        std::lock_guard lock(_monitorMutex);
        // The monitor learns of the change before the ChangingScreen status reaches it through
        // SetStatus. The flag then stops SetFrame from declaring Connected on frames of the old
        // screen.
        _monitor->BeginChangingScreen();
    }
    SetStatus(ChangingScreen);
    _monitorChanged = true;
    _proxy->Store().Clear();
    RequestInfoMonitor();
}

void TVRTCWinViewer::ScreenInfo(int width, int height, bool console, int activeMonitor, int count) {
    _isRDPSession = !console;
    // The reported size is kept only for a host whose profile reports it in its screen
    // information; otherwise the earlier values stay.
    if (IPeerPtr peer = GetPeer(); peer && peer->GetProfile().ReportsScreenSizeInInfo()) {
        _resolutionWidth = width;
        _resolutionHeight = height;
    }
    _activeMonitor = activeMonitor;
    if (IPeerPtr peer = GetPeer())
        peer->SetActiveMonitor(activeMonitor);
    // The handler is called only with at least one monitor.
    if (count >= 1 && OnReceiveMonitorsInfo)
        OnReceiveMonitorsInfo(count, activeMonitor, width, height);
    // The 150 ms sleep blocks the thread that delivered the report. The monitor's change ends
    // before the status returns to Connected.
    if (_state.Status() == ChangingScreen) {
        // The screen information ends the change; the next frame still takes the new
        // monitor's size (the monitor-changed flag).
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        {
            std::lock_guard lock(_monitorMutex);
            _monitor->EndChangingScreen();
        }
        _monitorChanged = true;
        SetStatus(Connected);
    }
}

void TVRTCWinViewer::MonitorsChanged(int count, int activeMonitor) {
    // A count below one is ignored, and the active monitor is not updated.
    if (count < 1)
        return;
    _activeMonitor = activeMonitor;
    // The host record is the main thread's: the window writes the count there
    // (after checking it) when it listens, else it is written there directly.
    if (OnReceiveMonitorsInfo)
        OnReceiveMonitorsInfo(count, activeMonitor, 0, 0);
    else
        OnMain([this, count] { _hostPc.num_monitor = count; });
}

void TVRTCWinViewer::ChangeMonitorResolution(int width, int height) {
    WriteLog("remote resolution " + std::to_string(width) + "x" + std::to_string(height));
    if (OnChangeMonitorResolution)
        OnChangeMonitorResolution(width, height);
}

void TVRTCWinViewer::ChangeVideoQuality(TVRTCVideoQualty quality) {
    WriteLog("quality changed by another controller: " + VideoQualityName(quality));
    if (OnChangeVideoQuality)
        OnChangeVideoQuality(quality);
}

void TVRTCWinViewer::PrivateModeEvent(bool active) {
    // The flag, the panel's privacy overlay and the repaint come before the handler, so the
    // handler sees the new state.
    _privateModeOn = active;
    _proxy->Store().SetPrivacy(active);
    _proxy->SafeInvalidate();
    if (OnPrivateModeEvent)
        OnPrivateModeEvent(active);
}

void TVRTCWinViewer::RemotePointer(const TRemotePointer& pointer) {
    // The host's Caps Lock rides on its pointer reports; the key state lives on the main thread.
    if (pointer.capsLock)
        OnMain([this, caps = *pointer.capsLock] { _keys->SetCapsLockActive(caps); });
    if (pointer.altKeyboard)
        _altKeyboard = *pointer.altKeyboard;
    // The alpha-cursor flag is set from every report, unlike the optional Caps Lock and keyboard
    // fields.
    _alphaCursor = pointer.alphaCursor;
    _proxy->Store().SetAlphaCursor(pointer.alphaCursor);
    // The pointer report carries the desktop state too, except while a monitor changes.
    if (_state.Status() != ChangingScreen && pointer.gui != _desktopShown)
        SetDesktopShown(pointer.gui);
    // An empty name changes neither the cursor nor its position.
    if (pointer.cursor.empty())
        return;
    TScreenInfoIcon record = _proxy->Store().Cursor();
    // A standard name builds a new record only when it differs or the current record is custom.
    // The same name keeps the record with Changed false, so only its position moves. "CUSTOM"
    // keeps the image that CustomCursorImage stored.
    if (pointer.cursor != "CUSTOM") {
        if (record.Custom || record.Name != pointer.cursor)
            record = StandardCursorRecord(pointer.cursor);
        else
            record.Changed = false;
    }
    record.Position = QPoint(pointer.x, pointer.y);
    IPeerPtr peer = GetPeer();
    // Without a peer the host cursor is drawn; otherwise the profile decides.
    _proxy->Store().SetDrawHostCursor(!peer || peer->GetProfile().DrawsCursorInPicture());
    _proxy->Store().SetCursor(record);
    _proxy->SafeInvalidate();
}

void TVRTCWinViewer::CustomCursorImage(const TCursorIcon& icon) {
    TScreenInfoIcon record = _proxy->Store().Cursor();
    record.Name = icon.name;
    record.Custom = record.IconChanged = record.Changed = true;
    record.hidden = false;
    record.HotSpot = QPoint(icon.hotspotX, icon.hotspotY);
    record.Img = icon.png;
    std::string why;
    // The store may refuse the image; the reason is logged and no repaint follows.
    if (!_proxy->Store().SetCursor(record, &why)) {
        WriteLog(viewer_lines::kCursorRefused + why, true);
        return;
    }
    _proxy->SafeInvalidate();
}

bool TVRTCWinViewer::SameCustomCursorImage(const std::string& png) const {
    // Compares the bytes with the current cursor record, so a caller can tell whether this image
    // is already the one stored.
    return _proxy->Store().Cursor().Img == png;
}

void TVRTCWinViewer::SendChatMessage(const std::string& json) {
    if (auto c = _control.lock())
        c->SendChatMessage(_idRemote, json);
}

int64_t TVRTCWinViewer::HostFullVersion() {
    IPeerPtr peer = GetPeer();
    // 0 when no peer is set.
    return peer ? peer->GetFullversionRemote() : 0;
}

}  // namespace orvane
