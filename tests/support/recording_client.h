/*
 * Lets tests run peers without a real engine: StubEngineApi fills a TKestApi with lambdas that
 * report into one process-wide StubEngineState, and RecordingClient hands that table out through
 * Engine() while turning each callback it receives into one text line in events. A test sets
 * StubEngine().refuse to make sends fail, then reads the counters and sent for what was pushed,
 * and events for what reached the client. The state is a single static, so its counters and sent
 * carry over between tests unless a test resets them.
 */
#pragma once
// A WebRTC client without an engine that records what its peers report, and
// a stand-in engine table whose sends succeed, fail or count as a test says.

#include <atomic>
#include <string>
#include <vector>

#include "rtc/peer.h"

namespace orvane::test {

// What the stand-in engine does with sends (process-wide: one test at a time).
struct StubEngineState {
    std::atomic<int> sendsAccepted{0};
    std::atomic<int> sendsRefused{0};
    std::atomic<bool> refuse{false};
    std::atomic<int> channelsCreated{0};
    std::vector<std::string> sent;  // tag and payload of each accepted send
};

// A function-local static, built on the first call and shared by every stub table and every
// RecordingClient in the process.
inline StubEngineState& StubEngine() {
    static StubEngineState state;
    return state;
}

inline TKestApi StubEngineApi() {
    TKestApi api;
    // Handles count up from 100: the first channel created in the process gets 100, the next 101,
    // and so on.
    api.rtc_create_datachannel = [](rtc_handle, const char*, const DCCallback*, int,
                                    int) -> rtc_handle {
        return static_cast<rtc_handle>(100 + StubEngine().channelsCreated++);
    };
    // Returns 1 for an accepted send and 0 for a refused one; a refused send is counted but not
    // added to sent.
    api.rtc_send_data = [](rtc_handle, const char* d, size_t n) -> int {
        if (StubEngine().refuse)
            return ++StubEngine().sendsRefused, 0;
        StubEngine().sent.emplace_back(d, n);
        return ++StubEngine().sendsAccepted, 1;
    };
    // Byte sends share the counters and the sent list with text sends, so counts alone do not tell
    // the two apart.
    api.rtc_send_dataByte = [](rtc_handle, const uint8_t* d, size_t n) -> int {
        if (StubEngine().refuse)
            return ++StubEngine().sendsRefused, 0;
        StubEngine().sent.emplace_back(reinterpret_cast<const char*>(d), n);
        return ++StubEngine().sendsAccepted, 1;
    };
    api.rtc_close_datachannel = [](rtc_handle) {};
    // Observing a channel always reports success; the callback passed in is dropped.
    api.rtc_datachannel_observe = [](rtc_handle, const DCCallback*) -> int { return 1; };
    return api;
}

class RecordingClient : public IWebrtcClient {
  public:
    const TKestApi& Engine() const override { return api; }
    // Removal is recorded without brackets, as "Remove " followed by the id.
    void RemovePeer(const std::string& id) override { events.push_back("Remove " + id); }
    void DoReceiveData(const IPeerPtr&, const std::string& d) override { Add("Data", d); }
    void DoReceiveDataByte(const IPeerPtr&, const TBytes& d) override { Add("DataByte", d); }
    void DoReceiveFilesList(const IPeerPtr&, const TBytes& d) override { Add("FilesList", d); }
    // The type character follows the label, e.g. type 'x' gives "FilesListFOO x [...]".
    void DoReceiveFilesListFOO(const IPeerPtr&, char t, const TBytes& d) override {
        Add(std::string("FilesListFOO ") + t, d);
    }
    void DoReceiveFilesToDelete(const IPeerPtr&, const TBytes& d) override {
        Add("FilesToDelete", d);
    }
    void DoReceiveFilesDeleted(const IPeerPtr&, const TBytes& d) override {
        Add("FilesDeleted", d);
    }
    void DoReceiveFilesToSend(const IPeerPtr&, const TBytes& d) override { Add("FilesToSend", d); }
    void DoReceiveDesktopEvent(const IPeerPtr&, const TBytes& d) override {
        Add("DesktopEvent", d);
    }
    void DoReceiveClipboard(const IPeerPtr&, const TBytes& d) override { Add("Clipboard", d); }
    void DoReceiveClipboardEX(const IPeerPtr&, const TBytes& d) override { Add("ClipboardEX", d); }
    void DoReceiveClipboardHDROP(const IPeerPtr&, const TBytes& d) override { Add("HDROP", d); }
    void DoReceiveChatMessage(const IPeerPtr&, const TBytes& d) override { Add("Chat", d); }
    void DoReceiveCustomScreenIcon(const IPeerPtr&, const TBytes& d) override { Add("Icon", d); }
    // The state is written as its number, as std::to_string gives it.
    void DoStatusChanged(const IPeerPtr&, TWebrtcState s) override {
        events.push_back("Status " + std::to_string(s));
    }
    // For id "doc", chunk 2 of 5, size 1024 and checksum "abc" the line reads "Print doc 2/5 1024
    // abc [...]".
    void DoReceiveFileToPrint(const IPeerPtr&, const std::string& id, int chunk, int num, int size,
                              const std::string& checksum, const TBytes& data) override {
        Add("Print " + id + " " + std::to_string(chunk) + "/" + std::to_string(num) + " " +
                std::to_string(size) + " " + checksum,
            data);
    }
    void DoCreateSuccess(const IPeerPtr&, rtc_handle) override {}
    void DoAddRemoteStream(const IPeerPtr&, rtc_handle) override {}
    void AddLocalStream(rtc_handle) override {}
    void DoAddIceCandidate(const IPeerPtr&, rtc_handle) override {}
    // The handle is a fixed 1 when withEngine is set, so every peer gets the same one; otherwise
    // 0.
    rtc_handle CreatePeerConnection(const PeerConnectionCallback*) override {
        return withEngine ? 1 : 0;
    }
    void RenderRemoteFrame(const IPeerPtr&, const uint8_t*, int, int, int) override {}

    // Label, a space, then the payload in brackets: Add("Chat", "hi") records "Chat [hi]".
    void Add(const std::string& what, const TBytes& d) { events.push_back(what + " [" + d + "]"); }
    // Each client holds its own copy of the table, but every copy acts on the one StubEngine()
    // state.
    TKestApi api = StubEngineApi();
    bool withEngine = false;  // true: peers get a connection and four channels
    std::vector<std::string> events;
};

}  // namespace orvane::test
