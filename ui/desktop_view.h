#pragma once
// The main window: serves the parent link, owns the WebRTC client, the
// desktop control and the viewer control, runs the signalling with the host
// and the close path.

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "app/process.h"
#include "pipe/desktop_view.h"
#include "pipe/pipe_server.h"
#include "rtc/video_quality.h"
#include "session/desktop_control.h"
#include "transfer/file_transfer.h"
#include "store/duration_thread.h"
#include "ui/key_hook.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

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
    void StartThreadPrepareToRequestRemoteFiles(const std::string& fileList, const std::string& hostId,
                                                const std::string& destination, const std::string& device,
                                                bool onFileTransfer, bool clipboard) override;
    void ResetADDBList() override;
    void AddToADDBList(const std::string& id, const std::string& name) override;
    void SetADBListPopulated(bool populated) override;
    void InsertHistory(const THistoryRow& row) override;
    bool AdviceToUpdateHost(int64_t fullRemoteVersion) override;
    void SetApplicationTitle() override;
    void StartPopulateGroupsPopMenu() override;
    void CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                               bool allowRemoteControl, bool allowFileSharing, bool shareClipboard,
                               const std::vector<std::string>& monitorList) override;
    void ReleaseSharedScreenshot() override;
    void ShowMessageBox(TMsgBoxKind kind, const std::string& title, const std::string& text) override;
    uint64_t GetWindowHandle() override;

    void SendAnswerToHost();
    // Saves the viewer's picture under the snapshots folder; the file's path, or empty.
    std::string GetDesktopSnapshot();
    // The record button: stops a running recording (and shows its folder) or starts one.
    bool StartStopRecording();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnViewerConnected();
    // Window placement: the default or, with customize on, the saved one.
    void CalculateFormDim();
    void SaveFormDim();
    void OnViewerStatus(ViewerStatus status);
    void OnViewerReconnection(int attempt);
    void UpdateStatusLabel(ViewerStatus status);
    // The status bar: connection state, frames per second and connection time.
    void UpdateConnectionInfos();
    // Ctrl+Alt+Del, fit, original size and the zoom steps, with the zoom shown as a percentage.
    void AddZoomControls(QHBoxLayout* bar);
    void ShowZoomState();
    // The clipboard and the print relay (desktop_view_clipboard.cpp).
    void SetUpClipboardAndPrint();
    void PassOnClipboardCache(const std::string& device);
    void ClipboardActivationChanged(bool active);
    // File transfers (desktop_view_files.cpp): the engine, and the files the
    // parent hands over for the host to fetch (only those may be read).
    void SetUpFileTransfer();
    void OfferFilesToHost(const std::vector<std::string>& paths);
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
    TVRTCWinViewer* _viewer = nullptr;
    TSystemKeyHook* _keyHook = nullptr;
    QLabel* _status = nullptr;
    QLabel* _infos = nullptr;
    QLabel* _zoomText = nullptr;
    QPushButton* _fitButton = nullptr;
    QPushButton* _originalButton = nullptr;
    QTimer* _infoTimer = nullptr;
    QPushButton* _recButton = nullptr;
    QLabel* _recTime = nullptr;
    TVRTCVideoQualty _videoQuality = VQ_NONE;
    std::shared_ptr<IViewerFigures> _figures;
    std::unique_ptr<TTHAggiornaDurConDb> _durationThread;
    bool _connected = false;
    bool _reconnecting = false;
    bool _closing = false;
    std::atomic<bool> _foreground{false};
};

}  // namespace orvane
