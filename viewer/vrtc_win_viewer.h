#pragma once
#include <QTimer>
// The control that shows one remote host: it takes frames from the desktop
// control (on worker threads), keeps the session state, and paints the
// picture scaled to fit and centred, or the status text when there is none.

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/component_log.h"
#include "pipe/session_view.h"
#include "session/clipboard.h"
#include "session/desktop_control.h"
#include "viewer/connection_monitor.h"
#include "viewer/key_input.h"
#include "viewer/picture_layout.h"
#include "viewer/record_thread.h"
#include "viewer/render_panels.h"
#include "viewer/viewer_state.h"

namespace orvane {

class TVRTCWinViewer : public QWidget, public IWinViewer, public IPipeViewer {
    Q_OBJECT
  public:
    explicit TVRTCWinViewer(QWidget* parent = nullptr);
    ~TVRTCWinViewer() override;

    // The host's file browser and drops (vrtc_win_viewer_files.cpp). The events are raised on
    // the main thread.
    std::function<void(const std::string& folder, const std::vector<std::string>& lines)>
        OnFileList;
    std::function<void(const std::vector<std::string>& paths)> OnFilesRemoved;
    std::function<void(const std::string& folder)> OnDirectoryCreated;
    // Local files dropped on the picture, at a point of the remote screen.
    std::function<void(const std::vector<std::string>& paths, int x, int y)> OnFilesDropped;
    // The host named the folder under its pointer ("DropPath").
    std::function<void(const std::string& path)> OnMouseTrap;
    // The last mouse position handed to the host, in the remote picture's pixels.
    void GetMouseCoord(int& x, int& y) const {
        x = _mouseX;
        y = _mouseY;
    }
    // Asks the host for the folder under its pointer ("|MouseTrap|x|y|"); false when not sent.
    bool TrapMouseClickPath(int x, int y);

    // The viewer reached its connected state (first picture shown). Main thread.
    std::function<void()> OnConnected;
    // A status change happened (main thread), for the window's labels.
    std::function<void(ViewerStatus)> OnStatusChanged;
    // A reconnection attempt starts (main thread): the window runs the signalling again.
    std::function<void(int attempt)> OnReconnection;

    // Events of the control (raised on the thread that handled the message).
    std::function<void(const std::vector<TVRTCScreenResolution>&)> OnReceiveMonitorResolution;
    std::function<void(int count, int active, int width, int height)> OnReceiveMonitorsInfo;
    std::function<void(int width, int height)> OnChangeMonitorResolution;
    std::function<void(bool active)> OnPrivateModeEvent;
    std::function<void(TVRTCVideoQualty quality)> OnChangeVideoQuality;

    // Requests to the host.
    void RequestChangetActiveMonitor(int monitor);
    void RequestMonitorResolutions();
    void RequestHostInfo();
    void RequestControlRights();
    void ChangeScreenResolution(const TVRTCScreenResolution& mode);
    void SendChangeVideoQuality(TVRTCVideoQualty quality);
    void SetPrivacyMode(bool activate, const std::string& message, const std::string& title);
    void GetPrivacyModeStatus();
    void SendAutoUpdate();
    void SendRebootRemote();
    void SendRebootPC();
    void SendYouAreFreezed();
    void QueryGUIStatus();
    void SendRevConnection();
    // The buttons of a mobile host ("homedc", "backdc", ...): only for a host with device
    // buttons (THostProfile::HasDeviceButtons).
    void SendToDevice(const std::string& command);
    void SendChatText(const std::string& msg);
    bool SendSimulateInput(const std::string& value, const std::string& keyboardLayout);
    // Types `value` on the host with the DOS keyboard code of the current layout.
    bool SendSimulateInput(const std::string& value);
    // The text the host asked to be typed on its logon screen; empty when none.
    std::string ClipboardOnLogon() const;

    // Layout, zoom and pan (main thread). Fit mode, or zoom mode (Lock1To1MAX) with scroll bars.
    void CalculateAndRepaintPanel();
    void SetLock1To1MAX(bool value);
    bool Lock1To1MAX() const { return _layout->Lock1To1Max(); }
    void ZoomIn();
    void ZoomOut();
    int ZoomPercent() const { return _layout->ZoomPercent(DesktopHostWidth()); }
    bool ZoomInfoVisible() const {
        return _layout->ZoomInfoVisible(_state.Status() == Connected, DesktopHostWidth(),
                                        DesktopHostHeight());
    }
    // The zoom percentage, its visibility or the mode changed (main thread).
    std::function<void()> OnZoomChanged;
    const TPictureLayout& Layout() const { return *_layout; }

    // Keyboard: the key paths (main thread) and the special keys.
    TKeyInput& Keys() { return *_keys; }
    void SetKeyboardLayout(const TKeyboardLayout* layout) { _keys->SetLayout(layout); }
    void SendCtrlAltCanc();
    void SendReleaseAllSpecialKey();
    int ActiveMonitor() const { return _activeMonitor; }
    // The rights the host granted, and its privacy mode.
    bool OnlyViewing() const { return _onlyViewing; }
    bool FileSharing() const { return _fileSharing; }
    bool PrivateModeAvailable() const { return _privateMode; }
    bool PrivateModeOn() const { return _privateModeOn; }
    bool AdviseToUpdateHost() const { return _adviseToUpdate; }
    // Whole seconds with frames shown ("effective connection time").
    int64_t ConnectionSeconds();
    std::string SessionId() const { return _sessionId; }
    // The two ends of the connection's selected candidate pair, for display and for the rules
    // that depend on a relayed link (the transfer size limit). Empty until statistics came.
    struct TCandidates {
        std::string LocalCandidateType, LocalCandidateProtocol, LocalCandidateIP;
        std::string RemoteCandidateType, RemoteCandidateProtocol, RemoteCandidateIP;
    };
    void SetCandidates(const TCandidates& c);
    TCandidates Candidates() const;
    std::vector<TVRTCScreenResolution> ScreenSettings() const;

    // The viewer's own log ("VRTC_WView") in `logPath`; handed on to the render panels.
    void SetLogActive(const std::string& logPath, bool active, bool debugOn);

    void Connect(const std::string& idRemote, ViewerStatus status);
    void Disconnect();
    // An inactive viewer (a minimised window) takes no frames, and its connection time
    // pauses.
    void SetActive(bool active);
    // Whether the host's session is a console one (false for a remote-desktop session).
    bool ConsoleSession() const { return !_isRDPSession; }
    // The remote resolution a MAC host reports with its screen information (0 while none).
    int ResolutionWidth() const { return _resolutionWidth; }
    int ResolutionHeight() const { return _resolutionHeight; }
    // The host's alternative-keyboard flag and alpha-blended cursor, from its pointer reports.
    bool AltKeyboard() const { return _altKeyboard; }
    bool AlphaCursor() const { return _alphaCursor; }
    // The current picture as shown (for screenshots and thumbnails).
    QImage Picture() const;
    int FramesShown() const { return _framesShown; }
    TViewerState& State() { return _state; }
    TRenderPanelProxy& RenderPanel() { return *_proxy; }
    void SwitchRenderMode(TRenderingMode mode) { _proxy->SwitchRenderMode(mode); }

    // Session recording (vrtc_win_viewer_recording.cpp). Start and stop on the main thread, or the
    // automatic start on the picture thread.
    bool StartRecording();
    // The recording's folder; empty when not recording.
    std::string StopRecording();
    // Whole seconds of the current recording, 0 when none.
    int GetRecordingTime();
    bool IsRecording() const { return _isRecording; }
    void SetRecordingPath(const std::string& path);
    std::string RecordingPath() const;
    bool AutoStartRecording() const { return _autoStartRecording; }
    void SetAutoStartRecording(bool on) { _autoStartRecording = on; }
    // The file of the current (or last) recording.
    std::string RecordingFileName() const;
    // A recording started by itself with a picture (raised on the main thread).
    std::function<void()> OnAutoStartRecording;

    // IWinViewer
    void SetDesktopControl(std::weak_ptr<IDesktopControl> control) override;
    std::string GetID() const override;
    IPeerPtr GetPeer() const override;
    void SetPeer(const IPeerPtr& peer) override;
    ViewerStatus Status() const override { return _state.Status(); }
    void SetStatus(ViewerStatus status) override;
    bool Active() const override { return _active; }
    int DesktopHostWidth() const override { return _state.Width(); }
    int DesktopHostHeight() const override { return _state.Height(); }
    bool SetDesktop(int width, int height) override;
    void SetFrame(const IPeerPtr& peer) override;
    void ResetFreezeAndReconnect() override;
    // The host offered a new call over the one held: the next connected state is a reconnection.
    void HostStartsNewCall();
    // The call goes on without the host's picture (its video was refused): `reason` shows in
    // its place, the session counts as connected once the peer is, and no frame is awaited.
    // An empty reason: the picture is taken again.
    void PictureRefused(const std::string& reason);
    void SetLastContact(std::chrono::system_clock::time_point when) override {
        _state.SetLastContact(when);
    }
    bool MonitorChanged() const override { return _monitorChanged; }
    void SetMonitorChanged(bool changed) override { _monitorChanged = changed; }
    void DisconnectedByTheHost(TReasonsToDisconnect reason) override;
    void ConnectionFailed() override { SetStatus(orvane::ConnectionFailed); }
    void RequestInfoMonitor() override;
    bool DesktopShown() const override { return _desktopShown; }
    // Takes effect at once: a host without a desktop minimises a connected viewer,
    // and one that shows it again brings it back.
    void SetDesktopShown(bool shown) override;
    void SetRights(bool onlyViewing, bool fileSharing, std::optional<bool> privateMode) override;
    void SetScreenResolutions(const std::vector<TVRTCScreenResolution>& modes) override;
    void HostMonitorSwitched() override;
    void ScreenInfo(int width, int height, bool console, int activeMonitor, int count) override;
    void MonitorsChanged(int count, int activeMonitor) override;
    void ChangeMonitorResolution(int width, int height) override;
    void ChangeVideoQuality(TVRTCVideoQualty quality) override;
    void PrivateModeEvent(bool active) override;
    void RemotePointer(const TRemotePointer& pointer) override;
    void CustomCursorImage(const TCursorIcon& icon) override;
    void SetFileList(const std::string& folder, const std::vector<std::string>& lines) override;
    void RemoveFiles(const std::vector<std::string>& paths) override;
    void AddDirectoryToFileBrowser(const std::string& folder) override;
    void SendPathToForm(const std::string& path) override;
    bool SameCustomCursorImage(const std::string& png) const override;

    // IPipeViewer
    void SendChatMessage(const std::string& json) override;
    THostPC& HostPC() override { return _hostPc; }
    void SetSessionId(const std::string& sessionId) override { _sessionId = sessionId; }
    void SetOnlyViewing(bool onlyViewing) override {
        _onlyViewing = onlyViewing;
        _proxy->Store().OnlyViewing = onlyViewing;
    }
    void SetActiveMonitor(int monitor) override { _activeMonitor = monitor; }
    void SetAdviseToUpdateHost(bool advise) override { _adviseToUpdate = advise; }
    void SetServiceInstalled(bool installed) override { _serviceInstalled = installed; }
    void SetRemoteDesktopSize(int width, int height) override { SetDesktop(width, height); }
    int64_t HostFullVersion() override;
    bool HostPeerExists() override { return GetPeer() != nullptr; }
    bool ClipboardReadSignalEnabled() override { return ClipboardReadSignal(); }
    void SendReadClipboardSignal() override {
        if (GetPeer() && !Send(Frame({"RECBR"})))
            WriteLog("[SendReadClipbrdSignal]: EX not sent", true);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnMain(std::function<void()> fn);
    void StartWatchdog();
    void StopWatchdog();
    TConnectionMonitor::Facts CurrentFacts();
    void WriteLog(const std::string& text, bool error = false);
    // Lines that support reads in the program log as well as in the viewer's own.
    void Trace(const std::string& text, bool error = false);
    // A frame with retry (3000 ms) or once, to this viewer's host.
    bool Send(const std::string& frame);
    // One desktop-event frame (input) to the host; see the retry bound in the source.
    bool SendDesktopEvent(const std::string& frame);
    bool IsPeerConnected() const;
    void SetUpMouse();
    void SetUpKeys();
    void SetUpLayout();
    TLayoutInput LayoutInput() const;
    // Host pixels as widget pixels at 1:1 (one host pixel on one device pixel).
    int LogicalPixels(int hostPixels) const;
    // Puts the panel, the scroll bars and the viewport where the layout says.
    void ApplyLayout(int depth = 0);
    void ZoomChangedCheck();
    // One zoom step anchored at the middle of the client area.
    void ZoomStepAtCentre(int direction);
    // A mouse action the right-button gestures may take; true when they did.
    bool OfferToGestures(const TPanelMouse& m);
    bool SendDirect(const std::string& frame, const char* failureLine = nullptr);
    void ShowStatus();
    // Auto-start, then hand the picture to the recording thread.
    void RecordPicture(const QImage& image);

    TComponentLog _log{logstem::kViewer};
    TViewerState _state;
    std::string _idRemote;
    mutable std::mutex _mutex;
    std::string _pictureRefused;  // under _mutex
    TCandidates _candidates;      // under _mutex
    std::string PictureRefusedText() const;
    void ConnectWithoutPicture();
    IPeerPtr _peer;
    std::weak_ptr<IDesktopControl> _control;
    TRenderPanelProxy* _proxy = nullptr;
    std::unique_ptr<TMouseInput> _mouse;
    std::unique_ptr<TKeyInput> _keys;
    std::unique_ptr<TPictureLayout> _layout;
    std::unique_ptr<TRightButtonGestures> _gestures;
    QScrollBar* _hBar = nullptr;
    QScrollBar* _vBar = nullptr;
    bool _applyingLayout = false;
    QTimer _moveTimer;
    std::atomic<bool> _active{true}, _monitorChanged{false}, _desktopShown{true},
        _onlyViewing{false}, _fileSharing{true}, _privateMode{false}, _privateModeOn{false},
        _adviseToUpdate{false}, _serviceInstalled{false}, _isRDPSession{false}, _altKeyboard{false},
        _alphaCursor{false};
    std::atomic<int> _resolutionWidth{0}, _resolutionHeight{0};
    std::atomic<int> _activeMonitor{0}, _framesShown{0};
    std::atomic<int> _mouseX{0}, _mouseY{0};
    std::string _sessionId;
    THostPC _hostPc;  // main thread
    std::vector<TVRTCScreenResolution> _modes;
    std::recursive_mutex _monitorMutex;
    std::unique_ptr<TConnectionMonitor> _monitor;
    std::thread _watchdog;
    std::atomic<bool> _closing{false};
    std::atomic<int64_t> _lastFrameMs{0};
    std::string _counterText;
    // Recording: `_recControl` orders starts and stops, `_recMutex` guards the thread pointer
    // that the picture thread feeds.
    std::mutex _recControl;
    mutable std::mutex _recMutex;
    std::unique_ptr<TTHRecordVideo> _THRecordVideo;
    std::string _recordingPath, _pathLastRecording, _recordingFile;
    std::atomic<bool> _isRecording{false}, _autoStartRecording{false};
    // Alive while the widget is: lets worker threads post safely.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace orvane
