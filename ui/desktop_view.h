#pragma once
// The main window: serves the parent link, owns the WebRTC client, the
// desktop control and the viewer control, runs the signalling with the host
// and the close path.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/process.h"
#include "pipe/pipe_server.h"
#include "pipe/session_view.h"
#include "rtc/video_quality.h"
#include "session/desktop_control.h"
#include "store/duration_thread.h"
#include "transfer/file_transfer.h"
#include "ui/connection_stats.h"
#include "ui/diagnostics.h"
#include "ui/drop_rules.h"
#include "ui/key_hook.h"
#include "ui/session_rules.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

class TInfoPanel;
class TSideMenu;
class TPopOut;
class TZoomBar;
class TForm_GroupPromptForAddAB;
class TFileTrasferForm;

class TDesktopView : public QWidget, public IRemoterdDesktopView {
    Q_OBJECT
  public:
    TDesktopView();
    ~TDesktopView() override;

    TPipeServer& Pipe() { return *_pipe; }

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
    // A host whose offer had sections we cannot take (no codec in common): the
    // call goes on without them; the operator is told why there is no picture.
    void SetUpRefusedSections();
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

    void SendAnswerToHost();
    // Runs a side-menu, pop-out or panel command by its control's name (also what the buttons
    // call).
    void RunCommand(const QString& objectName);
    // Address book: the question, then ADDTAB (after the group dialog).
    void AddToAddressBook(const std::string& groupId, const std::string& groupName);
    // Asks the parent for the address-book groups (GRPADB).
    void GetGroupsPopupMenu();
    // Fills the open group dialog on the main thread.
    void PopulateGroupsPopupMenu();
    // Asks for the host peer's statistics; `print` writes them to the stats file.
    void GetConnectionStats(bool print);
    void SendConnectionStats(const TConnectionStats& stats);
    // The monitor and resolution hand-overs of the background threads.
    bool UpdateResolutions();
    bool UpdateSelectedResolution(int width, int height);
    // The side menu for the host's kind of device.
    TSideMenu* SideMenu() const;
    // Saves the viewer's picture under the snapshots folder; the file's path, or empty.
    std::string GetDesktopSnapshot();
    // The record button: stops a running recording (and shows its folder) or starts one.
    bool StartStopRecording();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void OnViewerConnected();
    // The end-of-session note (ADDNOTE), and "do not ask again" (DISNOTE).
    void AskForSessionNote(const std::string& sessionId);
    void DisablePromptForNote();
    // Window placement: the default or, with customize on, the saved one.
    void CalculateFormDim();
    void SaveFormDim();
    void OnViewerStatus(ViewerStatus status);
    void OnViewerReconnection(int attempt);
    void UpdateStatusLabel(ViewerStatus status);
    // The status bar: connection state, frames per second and connection time.
    void UpdateConnectionInfos();
    // The body over the picture (desktop_view_commands.cpp): side menus, pop-outs,
    // information panel, zoom bar; the status bar's session controls.
    void SetUpSessionControls(QWidget* body);
    void AddStatusControls(QHBoxLayout* bar);
    void PlaceOverlays();
    void CollapseMenu(bool collapse);
    void ToggleMenu();
    void HidePopOuts();
    void ShowZoomState();
    void ToggleFullScreen();
    void FileTransferCommand();
    void AddressBookCommand();
    void SwitchConnectionCommand();
    void PrivacyModeCommand();
    void SetPrivateMode(bool on);
    void ElevateCommand();
    void MuteCommand();
    void TakeScreenshot();
    void AskQuestionThen(const std::string& title, const std::string& text,
                         const std::vector<std::string>& args, const std::function<void()>& onYes);
    void AddTag();
    void RemoveTag();
    // Monitors, resolutions and quality (desktop_view_monitors.cpp).
    void SetUpMonitorEvents();
    void OnMonitorsInfo(int count, int active, int width, int height);
    void ActivateMultimonitorButtons(int count, int active);
    void OnMonitorResolutions(const std::vector<TVRTCScreenResolution>& modes);
    void ChangeMonitorWithButton(int number);
    void ResolutionPicked(int index);
    void FillQualityList();
    void QualityPicked(int index);
    void SelectQuality(TVRTCVideoQualty quality);
    // Background threads and statistics (desktop_view_threads.cpp).
    void StartCapsLockThread();
    void StopThreads();
    void OnStatsValue(uint64_t sender, const std::string& id, int64_t timestampUs,
                      const std::string& type, const std::string& key, const std::string& value);
    void OnStatsComplete();
    // The diagnostics overlay (desktop_view_diagnostics.cpp): toggled by its key
    // combination and the side menu, fed a statistics report a second while shown.
    void SetUpDiagnostics();
    void ToggleDiagnostics();
    void DiagnosticsTick();
    void ShowDiagnostics(const std::string& report);
    // The clipboard and the print relay (desktop_view_clipboard.cpp).
    void SetUpClipboardAndPrint();
    void PassOnClipboardCache(const std::string& device);
    void ClipboardActivationChanged(bool active);
    // File transfers (desktop_view_files.cpp): the engine, and the files the
    // parent hands over for the host to fetch (only those may be read).
    void SetUpFileTransfer();
    void OfferFilesToHost(const std::vector<std::string>& paths);
    // Files dropped on the remote screen (desktop_view_drop.cpp).
    void SetUpDrops();
    // The transfer window: made on first use, then only shown and hidden.
    void ShowFileTransferWindow();
    void FilesDropped(const std::vector<std::string>& paths, int x, int y);
    void TrapMouseAndSendFiles(const std::vector<std::string>& paths);
    void OnMouseTrapReceived(const std::string& path);
    // Recording (desktop_view_recording.cpp): the button, the time shown while it runs,
    // and the library and settings at initialisation.
    void AddRecordingControls(QHBoxLayout* bar);
    void InitializeRecording();
    void ShowRecordingState(bool recording);
    void ShowRecordingTime();

    std::unique_ptr<TPipeServer> _pipe;
    std::unique_ptr<TWatchdog> _startupWatchdog;
    std::shared_ptr<TWebRtcClientVcl> _client;
    std::shared_ptr<TVRTCDesktopControl> _control;
    std::shared_ptr<TVRTCWinViewer> _viewerOwner;
    std::shared_ptr<TOperatorFileAccess> _fileAccess;
    std::shared_ptr<TVRTCFileTransfer> _transfer;
    TDropGate _dropGate;
    std::unique_ptr<TFileTrasferForm> _fileTransferForm;
    int _dropSerial = 0;
    TVRTCWinViewer* _viewer = nullptr;
    TSystemKeyHook* _keyHook = nullptr;
    QLabel* _status = nullptr;
    QLabel* _infos = nullptr;
    QToolButton* _fitButton = nullptr;
    QToolButton* _originalButton = nullptr;
    QWidget* _body = nullptr;
    QWidget* _statusBar = nullptr;
    TInfoPanel* _infoPanel = nullptr;
    TSideMenu* _menus[3] = {};
    TPopOut* _maintenance = nullptr;
    TPopOut* _monitorAdapt = nullptr;
    TZoomBar* _zoomBar = nullptr;
    QToolButton* _menuButton = nullptr;
    QLabel* _connIcon = nullptr;
    QLabel* _verRemote = nullptr;
    QLabel* _speedType = nullptr;
    QLabel* _advice = nullptr;
    QComboBox* _qualityList = nullptr;
    bool _collapsedMenu = true;
    bool _fullView = false;
    bool _switchingFullView = false;
    QRect _normalGeometry;
    bool _qualityFilled = false;
    bool _selectingQuality = false;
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
    std::vector<std::pair<std::string, std::string>> _groups;
    std::atomic<bool> _canPopulateGroups{false};
    std::atomic<bool> _adbListPopulated{false};
    QPointer<TForm_GroupPromptForAddAB> _groupDialog;
    // Statistics: one report at a time, gathered from the engine's values.
    std::mutex _statsMutex;
    std::unique_ptr<TStatsReportBuilder> _stats;
    bool _printStats = false;
    // The report in hand is the overlay's; a request for the parent waits for it.
    bool _statsForOverlay = false;
    std::chrono::steady_clock::time_point _statsRequestedAt{};
    std::optional<bool> _statsWaiting;  // the parent's request (print or not) that waits
    std::string _remoteCandidateType;
    QTimer* _diagnosticsTimer = nullptr;
    TDiagnostics _diagnostics;
    // Ends the keyboard-state and group polls.
    std::atomic<bool> _stopThreads{false};
    QTimer* _infoTimer = nullptr;
    QPushButton* _recButton = nullptr;
    QLabel* _recTime = nullptr;
    TVRTCVideoQualty _videoQuality = VQ_NONE;
    std::shared_ptr<IViewerFigures> _figures;
    std::unique_ptr<TTHAggiornaDurConDb> _durationThread;
    bool _connected = false;
    bool _reconnecting = false;
    std::string _hostFingerprint;               // the certificate of the host's last offer
    std::weak_ptr<IPeer> _hostFingerprintPeer;  // and the call that took it
    bool _closing = false;
    std::atomic<bool> _foreground{false};
};

}  // namespace orvane
