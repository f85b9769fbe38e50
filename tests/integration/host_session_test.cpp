// orvane-host in its own process, and the viewer side of the session played
// here with the real client and desktop control: requests get the host's
// answers, frames flow, desktop events reach the host's log byte-exact, and
// "|Exec|CCall|" ends the host.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "pipe/pipe_messages.h"
#include "session/desktop_control.h"
#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

// The host is a program of its own: in the race build it is the product build's, with that
// build's engine (an engine built for the race checks loads only into a program built so).
#ifndef ORVANE_HOST_ENGINE_DIR
#define ORVANE_HOST_ENGINE_DIR ORVANE_ENGINE_DIR
#endif

namespace orvane {
namespace {

using namespace std::chrono_literals;

// What the viewer control would do, recorded.
class Viewer : public IWinViewer {
  public:
    std::string GetID() const override { return "host1"; }
    IPeerPtr GetPeer() const override {
        std::lock_guard lock(mutex);
        return peer;
    }
    void SetPeer(const IPeerPtr& p) override {
        std::lock_guard lock(mutex);
        peer = p;
    }
    ViewerStatus Status() const override { return ViewerStatus::Connected; }
    void SetStatus(ViewerStatus) override {}
    bool Active() const override { return true; }
    int DesktopHostWidth() const override { return width; }
    int DesktopHostHeight() const override { return height; }
    bool SetDesktop(int w, int h) override {
        width = w;
        height = h;
        return true;
    }
    void SetFrame(const IPeerPtr&) override { ++frames; }
    void ResetFreezeAndReconnect() override {}
    void SetLastContact(std::chrono::system_clock::time_point) override { ++contacts; }
    bool MonitorChanged() const override { return false; }
    void SetMonitorChanged(bool) override {}
    void DisconnectedByTheHost(TReasonsToDisconnect r) override {
        Add("ByHost " + std::to_string(r));
    }
    void ConnectionFailed() override {}
    void RequestInfoMonitor() override {}
    bool DesktopShown() const override { return true; }
    void SetDesktopShown(bool) override {}
    void SetRights(bool v, bool f, std::optional<bool> p) override {
        Add(std::string("Rights ") + (v ? "1" : "0") + (f ? "1" : "0") +
            (p ? (*p ? "1" : "0") : "-"));
    }
    void SetScreenResolutions(const std::vector<TVRTCScreenResolution>& m) override {
        Add("Modes " + ResolutionList(m));
    }
    void HostMonitorSwitched() override { Add("MonitorSwitched"); }
    void ScreenInfo(int w, int h, bool console, int active, int count) override {
        Add("ScreenInfo " + std::to_string(w) + "x" + std::to_string(h) + " " +
            (console ? "1" : "0") + " " + std::to_string(active) + "/" + std::to_string(count));
    }
    void MonitorsChanged(int, int) override {}
    void ChangeMonitorResolution(int, int) override {}
    void ChangeVideoQuality(TVRTCVideoQualty) override {}
    void PrivateModeEvent(bool a) override { Add(std::string("Private ") + (a ? "1" : "0")); }
    void RemotePointer(const TRemotePointer& p) override { lastCursor = p.cursor; }
    void CustomCursorImage(const TCursorIcon& i) override { Add("Cursor " + i.name); }
    bool SameCustomCursorImage(const std::string&) const override { return false; }

    void Add(const std::string& s) {
        std::lock_guard lock(mutex);
        calls.push_back(s);
    }
    bool Saw(const std::string& s) {
        std::lock_guard lock(mutex);
        return std::find(calls.begin(), calls.end(), s) != calls.end();
    }

    mutable std::mutex mutex;
    std::vector<std::string> calls;
    IPeerPtr peer;
    std::atomic<int> width{0}, height{0}, frames{0}, contacts{0};
    std::string lastCursor;
};

TEST(HostSession, ViewerRequestsGetAnswersFramesFlowAndInputArrives) {
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    const std::string events = (tmp.path() / "events.jsonl").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_HOST_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--events", events, "--monitors", "1280x720,1024x768"},
                            {}, out, true);
    ASSERT_TRUE(host.started());

    auto [client, control, engineError] = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
    ASSERT_TRUE(control) << engineError;
    auto viewer = std::make_shared<Viewer>();
    ASSERT_TRUE(control->AddDViewer("host1", viewer));

    test::HostRelay relay(host, out, client, control, "host1");
    auto toHost = [&](const nlohmann::ordered_json& m) { relay.ToHost(m); };

    ASSERT_TRUE(test::WaitFor([&] { return viewer->frames >= 3; }, 60s)) << test::ReadFile(out);
    EXPECT_EQ(viewer->width, 1280);
    EXPECT_EQ(viewer->height, 720);
    IPeerPtr peer = control->GetPeer("host1");
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(test::WaitFor([&] {
        return peer->GetConnectionStatus() == pcCONNECTED ||
               peer->GetConnectionStatus() == pcCOMPLETED;
    }));

    struct {
        const char* request;
        const char* answer;
    } exchanges[] = {
        {"|Req|Screen|", "ScreenInfo 1280x720 1 0/2"},
        {"|RMonRes|", "Modes 0:1280x720<1:960x540<2:640x360<"},
        {"|RERIGHTS|", "Rights 011"},
        {"|CRBlScr|1|Maintenance|Orvane|", "Private 1"},
        {"|CRBlScr|0|", "Private 0"},
    };
    for (const auto& e : exchanges) {
        ASSERT_TRUE(control->SendFrame("host1", e.request)) << e.request;
        EXPECT_TRUE(test::WaitFor([&] { return viewer->Saw(e.answer); }))
            << e.request << " -> " << e.answer;
    }

    // The second monitor: the host tells of the switch, then frames come at its size.
    ASSERT_TRUE(control->SendFrame("host1", "|ChangeActiveMonitor|1|"));
    EXPECT_TRUE(test::WaitFor([&] { return viewer->Saw("MonitorSwitched"); }));
    EXPECT_TRUE(
        test::WaitFor([&] { return viewer->Saw("Modes 0:1024x768<1:768x576<2:512x384<"); }));
    EXPECT_TRUE(test::WaitFor([&] { return viewer->width == 1024 && viewer->height == 768; }, 30s));

    // A lower quality: the host applies the preset's bit rates and frame rate.
    ASSERT_TRUE(control->SendFrame("host1", "|CVQuality|VQ_Poor|"));
    ASSERT_TRUE(test::WaitFor([&] {
        return test::ReadFile(events).find(R"("applied":"quality","value":"VQ_Poor")") !=
               std::string::npos;
    }));

    // The host's program commands are logged; a restart of the computer says goodbye first.
    ASSERT_TRUE(control->SendFrame("host1", "|Exec|CRebPC|"));
    EXPECT_TRUE(test::WaitFor(
        [&] { return test::ReadFile(events).find(R"("command":"CRebPC")") != std::string::npos; }));
    EXPECT_TRUE(test::WaitFor([&] { return viewer->Saw("ByHost 5"); }));  // toRestartSystem

    // Heartbeats and pointer frames arrive on their own.
    EXPECT_TRUE(test::WaitFor([&] { return viewer->contacts > 0; }, 30s));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(viewer->mutex);
            return !viewer->lastCursor.empty();
        },
        30s));

    // Input reaches the host's log exactly as sent.
    const std::string inputs[] = {"|Mouse|Move|10|20|1024|768|0|0|0", "|Key|Down|65|a||",
                                  "|KeySTD|Down|65|a|00000409|0"};
    for (const auto& frame : inputs)
        ASSERT_TRUE(peer->SendDesktopEvent(frame));
    EXPECT_TRUE(test::WaitFor([&] {
        const std::string log = test::ReadFile(events);
        for (const auto& frame : inputs)
            if (log.find(R"({"peer":"viewer","frame":)" + nlohmann::json(frame).dump() +
                         R"(,"us":)") == std::string::npos)
                return false;
        return true;
    }));

    // Asked to, the host ends the session for an update.
    toHost({{"command", "hostclose"}, {"frame", "CCloseTU"}});
    EXPECT_TRUE(test::WaitFor([&] { return viewer->Saw("ByHost 0"); }));

    // The viewer ends the call: the host leaves with code 0.
    ASSERT_TRUE(control->SendFrame("host1", "|Exec|CCall|"));
    const auto code = host.Wait(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << test::ReadFile(out).substr(0, 0) << [&] {
        const std::string all = test::ReadFile(out);
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }();
    control->CloseViewerCall("host1", false);
}

}  // namespace
}  // namespace orvane
