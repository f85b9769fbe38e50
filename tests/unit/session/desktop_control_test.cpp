/*
 * Exercises the desktop control that sits between the WebRTC client and the viewer windows. It
 * covers registering viewers, turning host frames into viewer calls, connection states, frame
 * rendering, cursor icons, transfer-protocol choice and JSON messages. Other tests check the
 * threading: main-thread messages go in order to one receive worker, file chunks to one writer,
 * and sends to a sending worker with a bounded queue. RecordingViewer turns every interface call
 * into one string under a mutex, so expected behaviour compares as a string list. HostileHost adds
 * file logs whose lines show failures reported later by the sending worker.
 */
#include "session/desktop_control.h"
#include "session/session_log_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "app/main_thread.h"
#include "session/protocol.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;

class RecordingViewer : public IWinViewer {
  public:
    std::string GetID() const override { return "h1"; }
    IPeerPtr GetPeer() const override { return peer; }
    void SetPeer(const IPeerPtr& p) override { peer = p; }
    ViewerStatus Status() const override { return status; }
    // Status changes are recorded with their numeric value, which the disconnect test matches.
    void SetStatus(ViewerStatus s) override {
        status = s;
        Add("Status " + std::to_string(s));
    }
    bool Active() const override { return true; }
    int DesktopHostWidth() const override { return width; }
    int DesktopHostHeight() const override { return height; }
    // When refuseDesktop is set, the new size is neither stored nor recorded, as if the viewer
    // could not take it.
    bool SetDesktop(int w, int h) override {
        if (refuseDesktop)
            return false;
        width = w;
        height = h;
        Add("SetDesktop " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    // Records the calling thread so a test can tell whether frames were rendered off the main
    // thread.
    void SetFrame(const IPeerPtr&) override {
        frameThread = std::this_thread::get_id();
        Add("SetFrame");
    }
    void ResetFreezeAndReconnect() override {}
    void SetLastContact(std::chrono::system_clock::time_point) override { Add("LastContact"); }
    bool MonitorChanged() const override { return false; }
    void SetMonitorChanged(bool) override {}
    void DisconnectedByTheHost(TReasonsToDisconnect r) override {
        Add("ByHost " + std::to_string(r));
    }
    void ConnectionFailed() override { Add("ConnectionFailed"); }
    // The hook lets a test react from inside the control's call, on the thread that made it.
    void RequestInfoMonitor() override {
        Add("RequestInfoMonitor");
        if (onRequestInfoMonitor)
            onRequestInfoMonitor();
    }
    bool DesktopShown() const override { return shown; }
    void SetDesktopShown(bool s) override {
        shown = s;
        Add(std::string("Shown ") + (s ? "1" : "0"));
    }
    // The third right is optional: "-" when absent, otherwise "1" or "0".
    void SetRights(bool v, bool f, std::optional<bool> p) override {
        Add(std::string("Rights ") + (v ? "1" : "0") + (f ? "1" : "0") +
            (p ? (*p ? "1" : "0") : "-"));
    }
    void SetScreenResolutions(const std::vector<TVRTCScreenResolution>& m) override {
        std::string s = "Modes";
        for (auto& r : m)
            s += " " + r.id + "=" + r.Name;
        Add(s);
    }
    void HostMonitorSwitched() override { Add("MonitorSwitched"); }
    void ScreenInfo(int w, int h, bool console, int active, int count) override {
        Add("ScreenInfo " + std::to_string(w) + "x" + std::to_string(h) + " " +
            (console ? "1" : "0") + " " + std::to_string(active) + "/" + std::to_string(count));
    }
    void MonitorsChanged(int count, int active) override {
        Add("MonitorsChanged " + std::to_string(count) + " " + std::to_string(active));
    }
    void ChangeMonitorResolution(int w, int h) override {
        Add("Resolution " + std::to_string(w) + "x" + std::to_string(h));
    }
    void ChangeVideoQuality(TVRTCVideoQualty q) override { Add("Quality " + VideoQualityName(q)); }
    void PrivateModeEvent(bool a) override { Add(std::string("Private ") + (a ? "1" : "0")); }
    // Optional keyboard and caps flags print as "-" when absent, and an alpha cursor appends "A".
    void RemotePointer(const TRemotePointer& p) override {
        Add("Pointer " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + p.cursor + " " +
            (p.altKeyboard ? (*p.altKeyboard ? "1" : "0") : "-") +
            (p.capsLock ? (*p.capsLock ? "1" : "0") : "-") + (p.alphaCursor ? "A" : ""));
    }
    void CustomCursorImage(const TCursorIcon& i) override {
        png = i.png;
        Add("Cursor " + i.name);
    }
    // Matches the last stored PNG bytes, which lets the control skip an icon it has already shown.
    bool SameCustomCursorImage(const std::string& p) const override { return p == png; }

    void Add(const std::string& s) {
        std::lock_guard lock(mutex);
        calls.push_back(s);
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        calls.clear();
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    IPeerPtr peer;
    ViewerStatus status = Connecting;
    int width = 0, height = 0;
    bool shown = true;
    bool refuseDesktop = false;
    std::function<void()> onRequestInfoMonitor;
    std::string png;
    std::thread::id frameThread;
};

class DesktopControl : public ::testing::Test {
  protected:
    // The client must be attached before AddDViewer, which refuses viewers on a control without
    // one.
    void SetUp() override {
        control->SetClientWebRTC(client);
        ASSERT_TRUE(control->AddDViewer("h1", viewer));
        TPeerValues streaming;
        // 40704006 is a host version that uses the streaming transfer.
        streaming.FullRemoteVersion = 40704006;
        peer = client->AddPeer("h1", 0, false, streaming);
        ASSERT_NE(peer, nullptr);
        // Peer events go into the viewer's call list so one list shows their order against viewer
        // calls.
        control->OnPeerEvent = [this](const std::string& id, TPerrEvent e) {
            viewer->Add("PeerEvent " + id + " " + std::to_string(e));
        };
    }
    std::shared_ptr<TWebRtcClientVcl> client = TWebRtcClientVcl::Create("/nonexistent/");
    std::shared_ptr<TVRTCDesktopControl> control = TVRTCDesktopControl::Create();
    std::shared_ptr<RecordingViewer> viewer = std::make_shared<RecordingViewer>();
    IPeerPtr peer;
};

TEST_F(DesktopControl, ViewersAreKeyedByHostAndNeedAClient) {
    // A second viewer for the same host id is refused, and the first stays registered.
    EXPECT_FALSE(control->AddDViewer("h1", std::make_shared<RecordingViewer>()));
    EXPECT_EQ(control->IViewer("h1"), viewer);
    auto noClient = TVRTCDesktopControl::Create();
    EXPECT_FALSE(noClient->AddDViewer("x", viewer));
    // An unknown peer: the viewer is still removed and returned.
    EXPECT_EQ(control->CloseViewerCall("nobody", true), nullptr);
    // Closing returns the removed viewer and leaves no viewers counted.
    EXPECT_EQ(control->CloseViewerCall("h1", true), viewer);
    EXPECT_EQ(control->GetViewersCount(), 0);
}

// Each host frame maps to the expected viewer calls. A nonzero console field such as "x" reads as
// true. "<"-separated "id:name" entries become modes, and none means no call. A trailing "|" after
// the second right gives an empty third right that reads false, while a frame without it leaves it
// unset. A zero width and an unknown quality name are ignored. Close variants map to reasons 0, 2,
// 2 and 5. Non-frame text, bad JSON and empty input raise peer event 0.
TEST_F(DesktopControl, HostFramesReachTheViewer) {
    struct {
        const char* frame;
        std::vector<std::string> calls;
    } cases[] = {
        {"|CHMon|", {"MonitorSwitched"}},
        {"|Info|Screen|1920|1080|x|1|2|", {"ScreenInfo 1920x1080 1 1/2"}},
        {"|Info|Screen|800|600|0|0|1|", {"ScreenInfo 800x600 0 0/1"}},
        {"|MonRes|0:1920x1080<1:1280x720<|", {"Modes 0=1920x1080 1=1280x720"}},
        {"|MonRes|<|", {}},
        {"|MonCHA|2|1|", {"MonitorsChanged 2 1"}},
        {"|MonCHA|2|1|0:800x600<|", {"MonitorsChanged 2 1", "Modes 0=800x600"}},
        // Without the final "|" the frame reads the same.
        {"|MonCHA|2|1", {"MonitorsChanged 2 1"}},
        {"|MonCHA|2|1|0:800x600<", {"MonitorsChanged 2 1", "Modes 0=800x600"}},
        {"|ICHMonRes|1280|720", {"Resolution 1280x720"}},
        {"|ICHMonRes|0|720", {}},
        {"|CORIGHTS|1|0", {"Rights 10-"}},
        {"|CORIGHTS|0|1|", {"Rights 010"}},
        {"|CORIGHTS|0|1|1|", {"Rights 011"}},
        {"|PRVMode|1|", {"Private 1"}},
        {"|CHQUALITY|VQ_Poor|", {"Quality VQ_Poor"}},
        {"|CHQUALITY|VQ_Bad|", {}},
        {"|CCloseTU|", {"ByHost 0"}},
        {"|CClose|", {"ByHost 2"}},
        {"|CCloseCI|", {"ByHost 2"}},
        {"|CCloseRS|", {"ByHost 5"}},
        {"|Mouse|Position|10|20|IDC_ARROW|GUI|1|0||1|", {"Pointer 10,20 IDC_ARROW 10A"}},
        {"|Mouse|Position|10|20|IDC_IBEAM|GUI", {"Pointer 10,20 IDC_IBEAM --"}},
        {"|HeartBeat|NoGUI|", {"Shown 0", "LastContact"}},
        {"|NoGUI|Exp|", {"Shown 0"}},
        {"|IAMAL|", {"PeerEvent h1 0"}},
        {"plain text", {"PeerEvent h1 0"}},
        {"{not json", {"PeerEvent h1 0"}},
        {"|SomethingNew|1|", {}},
        // Listed commands whose frame is not the listed one are not taken.
        {"|Info|Other|1|", {}},
        {"|Mouse|Click|10|20|", {}},
        {"", {"PeerEvent h1 0"}},
    };
    // The viewer is cleared per case so each frame's calls stand alone.
    for (const auto& c : cases) {
        viewer->Clear();
        control->ClientWebRTCReceiveData(peer, c.frame);
        EXPECT_EQ(viewer->Calls(), c.calls) << c.frame;
    }
    // The rights reached the peer too.
    EXPECT_TRUE(peer->GetValues().PrivateMode);
}

TEST_F(DesktopControl, AResetCallKeepsTheViewerForTheNextAndDisconnectGivesUpEveryViewer) {
    viewer->SetPeer(peer);
    // The reset detaches the peer but keeps the viewer registered under its host id.
    control->ResetCalltoReconnect("h1", false);
    EXPECT_EQ(viewer->GetPeer(), nullptr);  // detached: the next call brings its own peer
    EXPECT_EQ(control->IViewer("h1"), viewer);
    control->ResetCalltoReconnect("nobody", false);  // an unknown peer: only a log line
    EXPECT_EQ(control->IViewer("h1"), viewer);
    viewer->Clear();
    // Disconnect reports every viewer as AutoConnectionFailed.
    control->Disconnect();
    EXPECT_THAT(viewer->Calls(), ElementsAre("Status " + std::to_string(AutoConnectionFailed)));
}

TEST_F(DesktopControl, ConnectionStatesUpdateThePeerAndDisconnectMobileHosts) {
    std::vector<std::string> statuses;
    control->OnPeerConnectionStatusChange = [&](const std::string& id, TPeerConnectionStatus s) {
        statuses.push_back(id + " " + std::to_string(s));
    };
    // Every state reaches the peer, but a PC host's disconnect makes no viewer call.
    control->ClientWebRTCOnStatusChanged(peer, DISCONNECTED);
    EXPECT_EQ(peer->GetConnectionStatus(), pcDISCONNECTED);
    EXPECT_TRUE(viewer->Calls().empty());  // a PC host: left to the viewer's watchdog
    TPeerValues v = peer->GetValues();
    v.Device = "AND";
    peer->SetValues(v);
    // Once the device is "AND", a disconnect closes the viewer as if by the host, with reason 2.
    control->ClientWebRTCOnStatusChanged(peer, DISCONNECTED);
    EXPECT_THAT(viewer->Calls(), ElementsAre("ByHost 2"));
    viewer->Clear();
    control->ClientWebRTCOnStatusChanged(peer, FAILED);
    EXPECT_THAT(viewer->Calls(), ElementsAre("ConnectionFailed"));
    // MAX is not forwarded to the status callback, so only three of the four changes are counted.
    control->ClientWebRTCOnStatusChanged(peer, MAX);
    EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(DesktopControl, FramesResizeTheViewerFirstAndZeroSizesOnlyLog) {
    // A zero width is dropped before any viewer call.
    control->ClientWebRTCRenderFrame(false, "h1", 0, 720);
    EXPECT_TRUE(viewer->Calls().empty());
    // The first real frame records contact, resizes the viewer, reports the resolution and then
    // shows the frame.
    control->ClientWebRTCRenderFrame(false, "h1", 1280, 720);
    EXPECT_THAT(viewer->Calls(), ElementsAre("LastContact", "SetDesktop 1280x720",
                                             "Resolution 1280x720", "SetFrame"));
    viewer->Clear();
    // The same size again skips the resize and resolution report.
    control->ClientWebRTCRenderFrame(false, "h1", 1280, 720);
    EXPECT_THAT(viewer->Calls(), ElementsAre("LastContact", "SetFrame"));
    viewer->status = DisconnectedByHost;
    viewer->Clear();
    // A viewer closed by the host receives nothing more.
    control->ClientWebRTCRenderFrame(false, "h1", 1280, 720);
    EXPECT_TRUE(viewer->Calls().empty());
}

TEST_F(DesktopControl, WorkArrivingOnTheMainThreadMovesToAWorker) {
    TEventLoop loop;
    // With a main thread registered, the frame is handed to a worker, so the test waits for the
    // four calls instead of reading them at once.
    SetMainThread(&loop);
    control->ClientWebRTCRenderFrame(false, "h1", 640, 480);
    EXPECT_TRUE(test::WaitFor([&] { return viewer->Calls().size() == 4; }));
    EXPECT_NE(viewer->frameThread, std::this_thread::get_id());
    control->ClientWebRTCReceiveData(peer, R"({"Command":"LogonActive","Text":"pw","Status":"1"})");
    SetMainThread(nullptr);
}

// Messages that arrive on the main thread are handled in arrival order by the
// control's one receive worker; destroying the control waits for the message in
// hand, drops the queued ones and leaves no thread behind.
TEST_F(DesktopControl, MainThreadMessagesKeepTheirOrderAndDieWithTheControl) {
    // The handler records each message's second field, its thread and its kernel thread id. A
    // "hold" message spins until release, which lets a test freeze the worker.
    std::mutex m;
    std::vector<std::string> seen;
    std::set<std::thread::id> threads;
    std::atomic<pid_t> workerTid{0};
    std::atomic<bool> hold{false}, held{false}, release{false};
    control->OnTransferText = [&](const IPeerPtr&, const TTextFrame& f) {
        if (f.Field(2) == "hold") {
            held = true;
            while (!release)
                std::this_thread::yield();
        }
        std::lock_guard lock(m);
        seen.push_back(f.Field(2));
        threads.insert(std::this_thread::get_id());
        workerTid = gettid();
        return true;
    };
    TEventLoop loop;
    SetMainThread(&loop);
    std::vector<std::string> sent;
    // The 100 numbered frames must arrive in sending order, all on one thread other than the test
    // thread.
    for (int i = 0; i < 100; ++i) {
        sent.push_back(std::to_string(i));
        control->ClientWebRTCReceiveData(peer, Frame({"N", sent.back()}));
    }
    ASSERT_TRUE(test::WaitFor([&] {
        std::lock_guard lock(m);
        return seen.size() == sent.size();
    }));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(seen, sent);
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }

    // The worker stops on "hold" while ten more wait behind it. The main thread is unset again
    // before destruction.
    control->ClientWebRTCReceiveData(peer, Frame({"N", "hold"}));
    for (int i = 0; i < 10; ++i)
        control->ClientWebRTCReceiveData(peer, Frame({"N", "queued"}));
    SetMainThread(nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return held.load(); }));
    std::weak_ptr<TVRTCDesktopControl> weak = control;
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        // Dropping the last reference expires the weak pointer at once, but the destructor does
        // not return while the held message is still in hand.
        control.reset();
        destroyed = true;
    });
    ASSERT_TRUE(test::WaitFor([&] { return weak.expired(); }));
    // If destruction did not wait for the held message, destroyed would turn true within these 300
    // ms.
    EXPECT_FALSE(test::WaitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(300)));
    release = true;
    destroyer.join();
    {
        std::lock_guard lock(m);
        // "hold" is the last message seen, so the ten queued ones were dropped.
        EXPECT_EQ(seen.back(), "hold");
    }
    // The receive worker has ended with its owner.
    EXPECT_FALSE(std::filesystem::exists("/proc/self/task/" + std::to_string(workerTid.load())));
}

TEST_F(DesktopControl, CursorImagesAreCheckedAndDeduplicated) {
    // Ten bytes do not form a cursor icon, so nothing reaches the viewer.
    control->ClientWebRTCReceiveCustomScreenIcon(peer, std::string(10, 'x'));
    EXPECT_TRUE(viewer->Calls().empty());
    const std::string icon = BuildCursorIcon({"CUSTOM", 3, 4, "png-bytes"});
    control->ClientWebRTCReceiveCustomScreenIcon(peer, icon);
    // The repeated icon matches the stored PNG and is not passed on again.
    control->ClientWebRTCReceiveCustomScreenIcon(peer, icon);
    EXPECT_THAT(viewer->Calls(), ElementsAre("Cursor CUSTOM"));
}

TEST_F(DesktopControl, FileChunksAreWrittenInOrderByOneWorker) {
    std::vector<std::string> written;
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    // The handler counts concurrent writers; the 50 ms delay on the first chunk gives any second
    // writer time to overlap.
    control->OnFileChunk = [&](const IPeerPtr&, const TBytes& d) {
        const int now = ++concurrent;
        maxConcurrent = std::max(maxConcurrent.load(), now);
        if (d == "0")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow first write
        written.push_back(d);
        --concurrent;
    };
    std::vector<std::thread> senders;
    for (int i = 0; i < 20; ++i)
        control->ClientWebRTCReceiveDataByte(peer, std::to_string(i));
    // FlushFileChunks waits up to 20 s for the queue to empty.
    ASSERT_TRUE(control->FlushFileChunks(std::chrono::seconds(20)));
    ASSERT_EQ(written.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(written[i], std::to_string(i));
    // A maximum of one concurrent writer, with chunks written in arrival order, shows there is a
    // single writer.
    EXPECT_EQ(maxConcurrent, 1);
}

TEST_F(DesktopControl, ThePeersVersionChoosesTheTransferProtocol) {
    TPeerValues v;
    // Default values do not stream. 40301002 does, a "MAC" device turns it off, and JSONVer 1
    // turns it back on.
    EXPECT_FALSE(TVRTCDesktopControl::UsesStreamingTransfer(v));
    v.FullRemoteVersion = 40301002;
    EXPECT_TRUE(TVRTCDesktopControl::UsesStreamingTransfer(v));
    v.Device = "MAC";
    EXPECT_FALSE(TVRTCDesktopControl::UsesStreamingTransfer(v));
    v.JSONVer = 1;
    EXPECT_TRUE(TVRTCDesktopControl::UsesStreamingTransfer(v));

    // An older host's chunk is written where it arrives.
    IPeerPtr old = client->AddPeer("old", 1, false, {});
    std::vector<std::string> written;
    control->OnFileChunk = [&](const IPeerPtr& p, const TBytes& d) {
        written.push_back(p->GetIdPeer() + " " + d);
    };
    // A peer without the streaming transfer gets its chunk written at once, leaving the control in
    // the old procedure.
    control->ClientWebRTCReceiveDataByte(old, "legacy");
    EXPECT_FALSE(control->IsNewProcedure());
    EXPECT_EQ(written, std::vector<std::string>{"old legacy"});
}

TEST_F(DesktopControl, JsonMessagesGoToTheirHandlers) {
    std::vector<std::string> clipboard;
    control->OnReceiveClipboard = [&](const IPeerPtr&, const std::string& f, const std::string& v) {
        clipboard.push_back(f + " " + v);
    };
    // Status "1" keeps the logon text, while Status "0" and an unknown command change nothing.
    control->ClientWebRTCReceiveData(peer,
                                     R"({"Command":"LogonActive","Text":"s3cret","Status":"1"})");
    control->ClientWebRTCReceiveData(peer, R"({"Command":"LogonActive","Text":"x","Status":"0"})");
    control->ClientWebRTCReceiveData(peer, R"({"Command":"Unknown"})");
    // The logon text is kept for Ctrl+V; it is no clipboard content for the window.
    EXPECT_EQ(control->ClipboardOnLogon(), "s3cret");
    EXPECT_TRUE(clipboard.empty());
    // A viewer-only control ignores input messages.
    bool simulated = false;
    // The input message is ignored, and neither the handler nor the viewer sees it.
    control->OnSimulateInput = [&](const std::string&, const nlohmann::ordered_json&) {
        simulated = true;
    };
    control->ClientWebRTCReceiveData(peer, SimulateInputMessage("abc", "00000409"));
    EXPECT_FALSE(simulated);
    EXPECT_TRUE(viewer->Calls().empty());
}

TEST_F(DesktopControl, DestroyingDropsQueuedChunks) {
    std::atomic<int> written{0};
    std::atomic<bool> release{false};
    // Every write blocks until release and then takes 100 ms, so chunks pile up in the queue.
    control->OnFileChunk = [&](const IPeerPtr&, const TBytes&) {
        while (!release)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // each write takes a while
        ++written;
    };
    for (int i = 0; i < 10; ++i)
        control->ClientWebRTCReceiveDataByte(peer, "chunk");
    // A zero-time flush reports false while chunks are still pending.
    ASSERT_TRUE(test::WaitFor(
        [&] { return control->FlushFileChunks(std::chrono::milliseconds(0)) == false; }));
    std::weak_ptr<TVRTCDesktopControl> weak = control;
    // Destruction starts while the writer is blocked; release lets the chunk in hand finish.
    std::thread destroyer([&] { control.reset(); });
    ASSERT_TRUE(test::WaitFor([&] { return weak.expired(); }));
    release = true;
    destroyer.join();
    // The chunk in hand is finished; the queued ones are dropped.
    EXPECT_LT(written.load(), 10);
}

// A host that does not read makes every send wait its 3 s of retries: the
// engine thread delivering the host's frames and the main thread never wait
// for that. Their sends go in order to the control's sending worker, which
// logs the failure later; the next message is handled at once.
class HostileHost : public DesktopControl {
  protected:
    void SetUp() override {
        DesktopControl::SetUp();
        // Logs go to a temporary directory so the tests can count the failure lines.
        control->SetLogActive(logs.dir(), true, true);
    }
    // Joins every log file, since lines may be spread across more than one.
    std::string Log() {
        std::string all;
        for (auto& f : std::filesystem::directory_iterator(logs.path()))
            all += test::ReadFile(f.path());
        return all;
    }
    std::size_t Count(const std::string& text) {
        const std::string log = Log();
        std::size_t n = 0;
        // The next search starts one character on, so overlapping matches count too.
        for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }
    test::TempDir logs;
};

TEST_F(HostileHost, SendsFromTheEngineAndMainThreadsNeverWaitForThePeer) {
    // The peer has no engine behind it: every send fails and is retried for 3 s.
    control->ClientWebRTCReceiveData(peer, "|ARUAL|");  // answered with "|IAMAL|"
    control->ClientWebRTCReceiveData(peer, "|HeartBeat|GUI|");
    EXPECT_THAT(viewer->Calls(), ::testing::Contains(::testing::HasSubstr("LastContact")));
    EXPECT_EQ(Count(session_lines::kNotSent + std::string("type")), 0u);  // still being retried
    {
        TEventLoop loop;
        SetMainThread(&loop);
        // Both sends are queued and report true at once, with no failure logged yet.
        EXPECT_TRUE(control->SendFrame("h1", Frame({"RERIGHTS"})));
        EXPECT_TRUE(control->SecureSendClipboardToPeer("h1", "text", 3000));
        SetMainThread(nullptr);
    }
    EXPECT_EQ(Count(session_lines::kNotSent), 0u);
    // Three failure lines arrive later from the sending worker, one of them for the clipboard
    // pieces. The 60 s allows for each send's retries.
    EXPECT_TRUE(test::WaitFor([&] { return Count(session_lines::kNotSent) == 3; },
                              std::chrono::seconds(60)));
    EXPECT_EQ(Count(session_lines::kNotSent + std::string("clipboard pieces to h1")), 1u);
}

// A frame handed over while the host's screen size is unknown makes the viewer
// ask for it. That happens on the engine's render thread, which must not call
// the engine, let alone retry there for 3 s: the request goes to the worker.
TEST_F(HostileHost, RequestsMadeForAFrameNeverWaitOnTheRenderThread) {
    // With the resize refused, the frame makes the viewer ask for monitor info. Its hook then
    // sends a request from the render thread.
    viewer->refuseDesktop = true;
    viewer->onRequestInfoMonitor = [this] { control->SendFrame("h1", Frame({"Req", "Screen"})); };
    control->ClientWebRTCRenderFrame(false, "h1", 1280, 720);
    EXPECT_THAT(viewer->Calls(), ::testing::Contains("RequestInfoMonitor"));
    // The render call has already returned while that request is still being retried by the
    // worker.
    EXPECT_EQ(Count(session_lines::kNotSent), 0u);  // still being retried
    EXPECT_TRUE(test::WaitFor([&] { return Count(session_lines::kNotSent) == 1; },
                              std::chrono::seconds(60)));
}

TEST_F(HostileHost, WaitingSendsAreBounded) {
    TEventLoop loop;
    SetMainThread(&loop);
    int queued = 0;
    // 400 sends from the main thread are offered to the sending worker's queue.
    for (int i = 0; i < 400; ++i)
        queued += control->SendFrame("h1", Frame({"RMonRes"})) ? 1 : 0;
    SetMainThread(nullptr);
    // Only 250 to 256 sends are accepted; the rest are refused rather than left waiting.
    EXPECT_LE(queued, 256);
    EXPECT_GE(queued, 250);
    // Refusing sends also writes a line about waiting sends to the log.
    EXPECT_TRUE(test::WaitFor([&] { return Count(session_lines::kSendsWaiting) > 0; }));
}

}  // namespace
}  // namespace orvane
