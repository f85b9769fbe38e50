#pragma once
// A plain window that stands in for the main window until the session is
// wired in: it logs every call the parent link makes, answers HELLO with
// WAKEUPME and closes with exit code 0.

#include <QLabel>
#include <QWidget>

#include <memory>

#include "app/process.h"
#include "pipe/desktop_view.h"
#include "pipe/pipe_server.h"

namespace orvane {

// Its setters only log, and its queries return fixed answers.
class TViewerStub : public IPipeViewer {
public:
    void SetLastContact(std::chrono::system_clock::time_point when) override;
    void SendChatMessage(const std::string& json) override;
    // This returns a reference to the stub's own record, so changes made by callers persist for
    // the stub's lifetime.
    THostPC& HostPC() override { return _host; }
    void SetSessionId(const std::string& sessionId) override;
    void SetOnlyViewing(bool onlyViewing) override;
    void SetActiveMonitor(int monitor) override;
    void SetAdviseToUpdateHost(bool advise) override;
    void SetDesktop(int width, int height) override;
    // No peer and version 0: code that branches on these sees an absent host.
    int64_t HostFullVersion() override { return 0; }
    bool HostPeerExists() override { return false; }
    // The clipboard read signal reports as disabled, and sending it does nothing.
    bool ClipboardReadSignalEnabled() override { return false; }
    void SendReadClipboardSignal() override {}

private:
    THostPC _host;
};

class TDesktopViewStub : public QWidget, public IRemoterdDesktopView {
    Q_OBJECT
public:
    TDesktopViewStub();
    ~TDesktopViewStub() override;

    // This dereferences _pipe, which the constructor always creates.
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
    // This is null until GetViewer has been called once.
    IPipeViewer* Viewer() override { return _viewer.get(); }
    IPipeViewer* GetViewer() override;
    bool SendLogonInfoStatusMessage(const std::string& text) override;
    bool SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) override;
    bool SecureSendPackToPeer(TPackType type, const std::string& text, uint64_t& dataChannel,
                              bool createChannel, const std::string& bytes,
                              int timeoutMs) override;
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
    void CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                               bool allowRemoteControl, bool allowFileSharing,
                               bool shareClipboard,
                               const std::vector<std::string>& monitorList) override;
    void ReleaseSharedScreenshot() override;
    void ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                        const std::string& text) override;
    uint64_t GetWindowHandle() override;

private:
    // Members are destroyed in reverse order: the watchdog goes first, then the viewer stub, and
    // the pipe server last.
    std::unique_ptr<TPipeServer> _pipe;
    std::unique_ptr<TViewerStub> _viewer;
    std::unique_ptr<TWatchdog> _startupWatchdog;
    // The label belongs to the widget's layout, which deletes it.
    QLabel* _status = nullptr;
};

}  // namespace orvane
