#pragma once
// The session: serves the parent link, owns the WebRTC client, the desktop
// control, the transfer engine and the history thread, runs the signalling
// with the host and the close path. It holds no widget: the window shows what
// it raises and hands it the operator's intents; questions go through
// ISessionWindow. The viewer control (the picture) is the window's child and
// is lent to the session for the session's life.

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/host_profile.h"
#include "app/process.h"
#include "app/thread_queue.h"
#include "pipe/pipe_server.h"
#include "pipe/session_view.h"
#include "rtc/video_quality.h"
#include "session/desktop_control.h"
#include "store/duration_thread.h"
#include "transfer/file_transfer.h"
#include "ui/connection_stats.h"
#include "ui/diagnostics.h"
#include "ui/drop_rules.h"
#include "ui/session_rules.h"
#include "ui/session_window.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

struct TFileTransferLinks;

// What the status bar and the information panel show.
struct TSessionInfos {
    std::string connectionInfo;  // who the host is
    bool connected = false;
    std::string sessionText;    // "Session duration: ..."
    std::string recordingText;  // the information panel's recording line
    std::string sizeText;       // the host's desktop size
};

// What the window shows of the host once it is known.
struct TSessionTitle {
    std::string title;
    std::string who;      // the host as the menu hints name it
    std::string version;  // the product and the host's version
    std::string advice;   // why the host should be updated, empty when it need not
};

class TViewerSession : public QObject, public IRemoterdDesktopView {
    Q_OBJECT
  public:
    TViewerSession(TVRTCWinViewer* viewer, ISessionWindow* window);
    // Stops and joins the session's worker before the components it uses go.
    ~TViewerSession() override;

    TPipeServer& Pipe() { return *_pipe; }

    // The parent link (IRemoterdDesktopView).
    void DoOnPeerMessage(const std::string& line) override;
    void SetRTCViewer() override;
    void EnableMuteButton() override;
    void ChangeRenderMode(const std::string& mode) override;
    void CreateAndStartAllThread() override;
    void KEST_SetVideoStreamingParameter(const std::string& quality) override;
    void EnableElevateButton() override;
    void KEST_SetIceServers(const TIceServerDictionary& servers) override;
    void InitializeWindow() override;
    void ShowMainForm() override;
    void BringAppToFront() override;
    IPipeViewer* Viewer() override { return _viewer; }
    IPipeViewer* GetViewer() override { return _viewer; }
    bool SendLogonInfoStatusMessage(const std::string& text) override;
    bool SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) override;
    bool SecureSendPackToPeer(TPackType type, const std::string& text, uint64_t& dataChannel,
                              bool createChannel, const std::string& bytes, int timeoutMs) override;
    void OfferClipboardFiles(const std::string& values) override;
    void StartThreadPrepareToRequestRemoteFiles(const std::string& fileList,
                                                const std::string& hostId,
                                                const std::string& destination,
                                                const std::string& device, bool onFileTransfer,
                                                bool clipboard) override;
    void ResetADDBList() override;
    void AddToADDBList(const std::string& id, const std::string& name) override;
    void SetADBListPopulated(bool populated) override;
    void InsertHistory(const THistoryRow& row) override;
    bool AdviceToUpdateHost(int64_t fullRemoteVersion) override;
    void SetApplicationTitle() override;
    void StartPopulateGroupsPopMenu() override;
    void CloseWithoutQuestions() override;
    void CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                               bool allowRemoteControl, bool allowFileSharing, bool shareClipboard,
                               const std::vector<std::string>& monitorList) override;
    void ReleaseSharedScreenshot() override;
    void ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                        const std::string& text) override;
    uint64_t GetWindowHandle() override;

    // The operator's intents, raised by the window's controls (viewer_session_commands.cpp).
    void SendCtrlAltDel();
    void UpdateRemoteClient();
    void RestartRemoteProgram();
    void RestartRemotePC();
    void SwitchConnection();
    void OpenChat();
    void TakeScreenshot();
    void TogglePrivacyMode();
    void Elevate();
    void ToggleMute();
    void SendDeviceKey(const std::string& key);
    void AddToAddressBookCommand();
    // Opens the transfer window when the host allows it; false when the operator was told why
    // not.
    bool FileTransferCommand();
    void ToggleRecording();
    void ToggleDiagnostics();
    void ChangeMonitor(int number);
    void PickResolution(int index);
    void PickQuality(int index);
    // Asks for the host peer's statistics; `print` writes them to the stats file.
    void GetConnectionStats(bool print);
    // The window came to the front or left it.
    void ActivationChanged(bool active);
    // The window's close button.
    void CloseRequested();
    // The title without the operator's tag.
    const std::string& TitleText() const { return _titleText; }
    // What the transfer window reaches of the session.
    TFileTransferLinks TransferLinks();
    // Saves the viewer's picture under the snapshots folder; the file's path, or empty.
    std::string GetDesktopSnapshot();

  signals:
    void statusChanged(const QString& text);
    void infosChanged(const TSessionInfos& infos);
    void titleChanged(const TSessionTitle& title);
    // InitializeWindow is done: the session's controls may be shown.
    void sessionReady(const QString& title);
    void muteButtonShown(bool shown);
    void elevateButtonShown(bool shown);
    void muteChanged(bool muted);
    void privateModeChanged(bool on);
    // The list's rule, with the quality to select when the list is first filled.
    void qualityRuleChanged(const TQualityListRule& rule, int quality);
    void qualitySelected(int quality);
    void monitorsChanged(const TMonitorButtons& buttons);
    void resolutionsChanged(const std::vector<TResolutionItem>& items);
    void resolutionSelected(const QString& size);
    void recordingChanged(bool recording);
    // The first connection: the keyboard hook learns the host's kind and version.
    void hostConnected(const std::string& device, const std::string& version);

  private:
    // Signalling (viewer_session_signalling.cpp).
    void SetUpRefusedSections();
    void SendAnswerToHost();
    void OnViewerStatus(ViewerStatus status);
    void OnViewerReconnection(int attempt);
    void OnViewerConnected();
    void UpdateConnectionInfos();
    // The close path (viewer_session_close.cpp).
    void AskForSessionNote(const std::string& sessionId);
    void DisablePromptForNote();
    // Monitors and quality (viewer_session_monitors.cpp).
    void SetUpMonitorEvents();
    void OnMonitorsInfo(int count, int active, int width, int height);
    void OnMonitorResolutions(const std::vector<TVRTCScreenResolution>& modes);
    void UpdateResolutions();
    void UpdateSelectedResolution(int width, int height);
    void FillQualityList();
    void SelectQuality(TVRTCVideoQualty quality);
    // Statistics, diagnostics and the polls (viewer_session_stats.cpp).
    void StartCapsLockPoll();
    void StopThreads();
    void GetGroupsPopupMenu();
    void PopulateGroupsPopupMenu();
    void OnStatsValue(uint64_t sender, const std::string& id, int64_t timestampUs,
                      const std::string& type, const std::string& key, const std::string& value);
    void OnStatsComplete();
    void SendConnectionStats(const TConnectionStats& stats);
    void DiagnosticsTick();
    void ShowDiagnostics(const std::string& report);
    // Clipboard and print relay (viewer_session_clipboard.cpp).
    void SetUpClipboardAndPrint();
    void PassOnClipboardCache(const std::string& device);
    // Files, drops and recording (viewer_session_files.cpp).
    void SetUpFileTransfer();
    void SetUpDrops();
    void FilesDropped(const std::vector<std::string>& paths, int x, int y);
    void TrapMouseAndSendFiles(const std::vector<std::string>& paths);
    void OnMouseTrapReceived(const std::string& path);
    void InitializeRecording();
    // Hands work that may wait (retried sends, reading a report) to the session's worker.
    void RunOffMainThread(std::function<void()> work);

    TVRTCWinViewer* _viewer;
    ISessionWindow* _window;
    std::unique_ptr<TPipeServer> _pipe;
    std::unique_ptr<TWatchdog> _startupWatchdog;
    std::shared_ptr<TWebRtcClientVcl> _client;
    std::shared_ptr<TVRTCDesktopControl> _control;
    std::shared_ptr<TVRTCWinViewer> _viewerOwner;
    std::shared_ptr<TOperatorFileAccess> _fileAccess;
    std::shared_ptr<TVRTCFileTransfer> _transfer;
    std::shared_ptr<IViewerFigures> _figures;
    std::unique_ptr<TTHAggiornaDurConDb> _durationThread;
    TDropGate _dropGate;
    int _dropSerial = 0;
    bool _muted = false;
    bool _adviceAsked = false;
    bool _statsAsked = false;
    std::chrono::steady_clock::time_point _statsAskedAt{};
    // The close was asked for from outside (DISEXT, conerr, a termination signal): no question.
    bool _noQuestions = false;
    bool _noteDisabledSent = false;
    std::vector<TResolutionItem> _resolutions;
    std::string _titleText;
    // Address-book groups: filled from the parent's answer, read by the dialog.
    std::mutex _groupsMutex;
    std::vector<TGroupChoice> _groups;
    std::atomic<bool> _canPopulateGroups{false};
    std::atomic<bool> _adbListPopulated{false};
    bool _groupsPolling = false;
    // Statistics: one report at a time, gathered from the engine's values.
    std::mutex _statsMutex;
    std::unique_ptr<TStatsReportBuilder> _stats;
    bool _printStats = false;
    // The report in hand is the overlay's; a request for the parent waits for it.
    bool _statsForOverlay = false;
    std::chrono::steady_clock::time_point _statsRequestedAt{};
    std::optional<bool> _statsWaiting;  // the parent's request (print or not) that waits
    class QTimer* _diagnosticsTimer = nullptr;
    TDiagnostics _diagnostics;
    // Ends the keyboard-state and group polls.
    std::atomic<bool> _stopThreads{false};
    TVRTCVideoQualty _videoQuality = VQ_NONE;
    bool _connected = false;
    bool _reconnecting = false;
    std::string _hostFingerprint;               // the certificate of the host's last offer
    std::weak_ptr<IPeer> _hostFingerprintPeer;  // and the call that took it
    bool _closing = false;
    std::atomic<bool> _foreground{false};
    // Last: the worker goes first, before anything it reaches.
    std::unique_ptr<TThreadPool<std::function<void()>>> _worker;
};

}  // namespace orvane
