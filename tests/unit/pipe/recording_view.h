/*
 * Test doubles for the two window interfaces the pipe code drives: each override appends a short
 * text for its call to calls, so a test compares the order and arguments of calls as plain
 * strings. RecordingView owns a RecordingViewer and hands it out through Viewer and GetViewer, and
 * Viewer gives null until GetViewer has run once. A few members hold canned answers or the last
 * data passed in, which tests set or inspect directly.
 */
#pragma once
// A main window that records what the parent link asks of it.

#include <string>
#include <vector>

#include "pipe/session_view.h"

namespace orvane::test {

// Setters are recorded, and queries answer from the public fields below.
class RecordingViewer : public IPipeViewer {
  public:
    // Keeps the time for tests to read as well as recording the call.
    void SetLastContact(std::chrono::system_clock::time_point when) override {
        lastContact = when;
        calls.push_back("SetLastContact");
    }
    void SendChatMessage(const std::string& json) override { calls.push_back("Chat " + json); }
    // Returns the stored host by reference, so changes made through it stay in host.
    THostPC& HostPC() override { return host; }
    void SetSessionId(const std::string& id) override { calls.push_back("SessionId " + id); }
    void SetOnlyViewing(bool v) override {
        calls.push_back(std::string("OnlyViewing ") + (v ? "1" : "0"));
    }
    void SetActiveMonitor(int m) override { calls.push_back("ActiveMonitor " + std::to_string(m)); }
    void SetAdviseToUpdateHost(bool v) override {
        calls.push_back(std::string("Advise ") + (v ? "1" : "0"));
    }
    void SetServiceInstalled(bool v) override {
        calls.push_back(std::string("Service ") + (v ? "1" : "0"));
    }
    void SetRemoteDesktopSize(int w, int h) override {
        calls.push_back("Desktop " + std::to_string(w) + "x" + std::to_string(h));
        // The call is recorded before the throw, so a test sees the attempt even when it fails.
        if (failDesktop)
            throw std::runtime_error(" no picture yet");
    }
    int64_t HostFullVersion() override { return fullVersion; }
    bool HostPeerExists() override { return peerExists; }
    bool ClipboardReadSignalEnabled() override { return readSignal; }
    void SendReadClipboardSignal() override { calls.push_back("ReadClipboardSignal"); }

    // One entry per call in arrival order, e.g. "OnlyViewing 1" or "Desktop 1920x1080".
    std::vector<std::string> calls;
    THostPC host;
    std::chrono::system_clock::time_point lastContact{};
    int64_t fullVersion = 0;
    // By default a peer exists and the read signal is on; tests change these to take other
    // branches.
    bool peerExists = true;
    bool readSignal = true;
    bool failDesktop = false;
};

// Its own calls go to its own list, separate from the viewer's list.
class RecordingView : public IRemoterdDesktopView {
  public:
    void DoOnPeerMessage(const std::string& line) override { calls.push_back("Peer " + line); }
    void SetRTCViewer() override { calls.push_back("SetRTCViewer"); }
    void EnableMuteButton() override { calls.push_back("EnableMuteButton"); }
    void ChangeRenderMode(const std::string& m) override {
        calls.push_back("ChangeRenderMode " + m);
    }
    void CreateAndStartAllThread() override { calls.push_back("CreateAndStartAllThread"); }
    void KEST_SetVideoStreamingParameter(const std::string& q) override {
        calls.push_back("VideoParameter " + q);
    }
    void EnableElevateButton() override { calls.push_back("EnableElevateButton"); }
    void KEST_SetIceServers(const TIceServerDictionary& s) override {
        // Records the server count and keeps a copy for the test to inspect.
        calls.push_back("IceServers " + std::to_string(s.size()));
        iceServers = s;
    }
    void InitializeWindow() override { calls.push_back("InitializeWindow"); }
    void ShowMainForm() override { calls.push_back("ShowMainForm"); }
    void BringAppToFront() override { calls.push_back("BringAppToFront"); }
    // Stays null until GetViewer has run once, because GetViewer both enables and returns the
    // viewer.
    IPipeViewer* Viewer() override { return hasViewer ? &viewer : nullptr; }
    IPipeViewer* GetViewer() override {
        hasViewer = true;
        return &viewer;
    }
    bool SendLogonInfoStatusMessage(const std::string& t) override {
        calls.push_back("Logon " + t);
        return true;
    }
    // Records the size and time-out but not the content; the bytes themselves go to lastBytes.
    bool SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) override {
        calls.push_back("Clipboard " + std::to_string(bytes.size()) + " " +
                        std::to_string(timeoutMs));
        lastBytes = bytes;
        return true;
    }
    bool SecureSendPackToPeer(TPackType type, const std::string& text, uint64_t&, bool create,
                              const std::string& bytes, int timeoutMs) override {
        // Example: type 3, text a, create true, 5 bytes and 1000 ms give "Pack 3 [a] 1 5 1000".
        // The uint64_t argument is left untouched.
        calls.push_back("Pack " + std::to_string(type) + " [" + text + "] " +
                        (create ? "1 " : "0 ") + std::to_string(bytes.size()) + " " +
                        std::to_string(timeoutMs));
        lastBytes = bytes;
        return true;
    }
    void StartThreadPrepareToRequestRemoteFiles(const std::string& list, const std::string& host,
                                                const std::string& dest, const std::string& device,
                                                bool onTransfer, bool clipboard) override {
        // The brackets keep an empty destination visible, and the two flags are joined, e.g. "10".
        calls.push_back("RequestFiles " + list + " " + host + " [" + dest + "] " + device + " " +
                        (onTransfer ? "1" : "0") + (clipboard ? "1" : "0"));
    }
    void ResetADDBList() override { calls.push_back("ResetADDBList"); }
    void AddToADDBList(const std::string& id, const std::string& name) override {
        calls.push_back("AddToADDBList " + id + " " + name);
    }
    void SetADBListPopulated(bool p) override {
        calls.push_back(std::string("Populated ") + (p ? "1" : "0"));
    }
    void InsertHistory(const THistoryRow& row) override {
        calls.push_back("InsertHistory");
        history = row;
    }
    bool AdviceToUpdateHost(int64_t v) override {
        calls.push_back("AdviceToUpdateHost " + std::to_string(v));
        return true;
    }
    void SetApplicationTitle() override { calls.push_back("SetApplicationTitle"); }
    void StartPopulateGroupsPopMenu() override { calls.push_back("StartPopulateGroupsPopMenu"); }
    void CloseConnectionAndApp(bool notify, bool revert, bool notes, bool control, bool files,
                               bool clipboard, const std::vector<std::string>& monitors) override {
        // The six flags become one six-digit string followed by the monitor count, e.g. only
        // notify set with 2 monitors gives "Close 100000 2".
        calls.push_back(std::string("Close ") + (notify ? "1" : "0") + (revert ? "1" : "0") +
                        (notes ? "1" : "0") + (control ? "1" : "0") + (files ? "1" : "0") +
                        (clipboard ? "1" : "0") + " " + std::to_string(monitors.size()));
    }
    void CloseWithoutQuestions() override { calls.push_back("CloseWithoutQuestions"); }
    void ReleaseSharedScreenshot() override { calls.push_back("ReleaseSharedScreenshot"); }
    void ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                        const std::string& text) override {
        // kind is written as its integer value.
        calls.push_back("Box " + std::to_string(static_cast<int>(kind)) + " " + title + ": " +
                        text);
    }
    // A fixed handle, so tests can expect it in outgoing messages.
    uint64_t GetWindowHandle() override { return 77; }

    std::vector<std::string> calls;
    RecordingViewer viewer;
    bool hasViewer = false;
    TIceServerDictionary iceServers;
    THistoryRow history;
    // Overwritten by both the clipboard send and the pack send.
    std::string lastBytes;
};

}  // namespace orvane::test
