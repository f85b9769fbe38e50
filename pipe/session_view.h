#pragma once
// What the parent link needs from the rest of the viewer. The session
// controller (ui/viewer_session.h) implements IRemoterdDesktopView; the viewer
// control is reached through it as IPipeViewer. All calls are made on the
// main thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/shared_types.h"

namespace orvane {

// One ICE server as the parent hands it over in HELLO (credentials in clear).
struct CT_IceServer {
    std::string id;  // not filled
    std::string URL;
    std::string username;
    std::string password;
    int port = 0;
    std::string TType;  // the scheme: stun, turn
    std::string Transport;
};

using TIceServerDictionary = std::map<std::string, CT_IceServer>;

enum class TMsgBoxKind { Information, Warning, Error, Confirmation };

// The viewer control as far as the parent link touches it.
class IPipeViewer {
  public:
    virtual ~IPipeViewer() = default;
    virtual void SetLastContact(std::chrono::system_clock::time_point when) = 0;
    // The viewer's chat function: `json` is the chat message for the host.
    virtual void SendChatMessage(const std::string& json) = 0;
    virtual THostPC& HostPC() = 0;
    virtual void SetSessionId(const std::string& sessionId) = 0;
    virtual void SetOnlyViewing(bool onlyViewing) = 0;
    virtual void SetActiveMonitor(int monitor) = 0;
    virtual void SetAdviseToUpdateHost(bool advise) = 0;
    // The host's service is installed (its update then takes longer to wait out).
    virtual void SetServiceInstalled(bool installed) { (void)installed; }
    // Throws on failure; the caller logs it.
    virtual void SetRemoteDesktopSize(int width, int height) = 0;
    // The host's full version number, 0 while unknown.
    virtual int64_t HostFullVersion() = 0;
    virtual bool HostPeerExists() = 0;
    virtual bool ClipboardReadSignalEnabled() = 0;
    virtual void SendReadClipboardSignal() = 0;
};

// The session as the parent link calls it.
class IRemoterdDesktopView {
  public:
    virtual ~IRemoterdDesktopView() = default;
    virtual void DoOnPeerMessage(const std::string& line) = 0;
    virtual void SetRTCViewer() = 0;
    virtual void EnableMuteButton() = 0;
    virtual void ChangeRenderMode(const std::string& mode) = 0;
    virtual void CreateAndStartAllThread() = 0;
    virtual void KEST_SetVideoStreamingParameter(const std::string& quality) = 0;
    virtual void EnableElevateButton() = 0;
    virtual void KEST_SetIceServers(const TIceServerDictionary& servers) = 0;
    virtual void InitializeWindow() = 0;
    virtual void ShowMainForm() = 0;
    virtual void BringAppToFront() = 0;
    // The viewer control, null while there is none.
    virtual IPipeViewer* Viewer() = 0;
    // The viewer control, created when there is none yet.
    virtual IPipeViewer* GetViewer() = 0;
    virtual bool SendLogonInfoStatusMessage(const std::string& text) = 0;
    virtual bool SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) = 0;
    virtual bool SecureSendPackToPeer(TPackType type, const std::string& text,
                                      uint64_t& dataChannel, bool createChannel,
                                      const std::string& bytes, int timeoutMs) = 0;
    // The operator's clipboard files (SECLFIL's list): the host may fetch these, and only these.
    virtual void OfferClipboardFiles(const std::string& values) { (void)values; }
    virtual void StartThreadPrepareToRequestRemoteFiles(const std::string& fileList,
                                                        const std::string& hostId,
                                                        const std::string& destination,
                                                        const std::string& device,
                                                        bool onFileTransfer, bool clipboard) = 0;
    virtual void ResetADDBList() = 0;
    virtual void AddToADDBList(const std::string& id, const std::string& name) = 0;
    virtual void SetADBListPopulated(bool populated) = 0;
    virtual void InsertHistory(const THistoryRow& row) = 0;
    virtual bool AdviceToUpdateHost(int64_t fullRemoteVersion) = 0;
    virtual void SetApplicationTitle() = 0;
    virtual void StartPopulateGroupsPopMenu() = 0;
    virtual void CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                                       bool allowRemoteControl, bool allowFileSharing,
                                       bool shareClipboard,
                                       const std::vector<std::string>& monitorList) = 0;
    // The close asked for from outside (DISEXT, a termination signal): the same path with no
    // question, note or revert.
    virtual void CloseWithoutQuestions() {
        CloseConnectionAndApp(false, false, false, false, false, false, {});
    }
    // The parent acknowledged a screenshot it was handed: release the shared memory.
    virtual void ReleaseSharedScreenshot() = 0;
    // A message box with an OK button; `title` and `text` are already translated.
    virtual void ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                                const std::string& text) = 0;
    // The window's native handle, 0 when it has none.
    virtual uint64_t GetWindowHandle() = 0;
};

}  // namespace orvane
