// The session over a faulty network: orvane-parent relays the candidates so
// that host and viewer reach each other only through the fault relay of the
// test, which loses, delays and cuts their UDP traffic.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/support/fault_relay.h"
#include "tests/support/process.h"
#include "tests/support/relayed_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_input.h"
// After the input helpers, which bring Qt first.
#include "tests/support/log_text.h"
#include "tests/support/x11_host_picture.h"
#include "tests/support/x11_window.h"

namespace orvane {
namespace {

using namespace std::chrono;
using json = nlohmann::ordered_json;

constexpr const char* kTitle = "123 456 789";
constexpr const char* kFirstFrame = viewer_lines::kFirstFrame;

using test::CountOf;

class FaultNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.Start()) << relay.Error();
        ASSERT_TRUE(x.Started());
    }
    void TearDown() override {
        // What the viewer and the parent said about the connection, for the reader of a failure.
        if (!HasFailure())
            return;
        test::PrintLinesWith(s.ViewerLog(), {"Status", "econn", "Freez", "frame"});
        std::cout << s.Stderr() << std::endl;
    }
    void Start() { ASSERT_TRUE(s.Start()) << s.Stderr() << s.ViewerLog(); }
    void Stop() { EXPECT_EQ(s.Stop(), 0); }

    // Several different places of the moving bar in a row: frames keep arriving.
    bool PictureMoves(int places = 5, milliseconds timeout = seconds(20)) {
        return test::HostPictureMoves(x.Display(), places, timeout);
    }
    // Names in the download folder.
    std::vector<std::string> DownloadNames() {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& f : std::filesystem::directory_iterator(s.downloads, ec))
            names.push_back(f.path().filename().string());
        return names;
    }

    test::TFaultRelay relay{20};
    test::Xvfb x{"1280x800x24"};
    test::RelayedSession s{relay, x.Display(), ORVANE_BIN_DIR, ORVANE_ENGINE_DIR};
};

TEST_F(FaultNetwork, LossAndDelayForTheWholeSession) {
    test::TFaultProfile lossy;
    lossy.lossPercent = 5;
    lossy.delayMs = 50;
    relay.SetProfile(lossy);
    // Small: at 5 % loss and a 100 ms round trip the data channel moves some 60 kB/s
    // (bench_lossy_transfer measures the 50 MB figure).
    const std::string file = test::RandomBytes(1 << 20, 7);
    test::WriteFile(s.hostFiles / "lossy.bin", file);
    Start();
    EXPECT_TRUE(PictureMoves()) << "the picture stands still";

    // A transfer while the operator works.
    ASSERT_TRUE(s.RequestFile("lossy.bin", file.size()));
    ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
    ASSERT_TRUE(s.ViewerLogged(ui_lines::kKeyboardHeld));
    // Input older than half a second is dropped as stale, and under this loss the input
    // channel may still be opening right after the picture comes: the operator's first
    // move reaching the host says it carries input before the typing starts.
    // Each try moves a little further right (a move to where the pointer already is makes no
    // event), staying left of the moves checked below, which must come in order.
    bool inputFlows = false;
    for (double fx = 0.10; fx < 0.195 && !inputFlows; fx += 0.01) {
        ASSERT_TRUE(test::PointerOnWindow(x.Display(), kTitle, fx, 0.5));
        inputFlows = test::WaitFor(
            [&] { return s.HostEvents().find("|Mouse|Move|") != std::string::npos; }, seconds(3));
    }
    ASSERT_TRUE(inputFlows) << "no pointer move reached the host";
    const std::string typed = "thequickbrownfoxjumpsoverthelazydog";
    test::TypeText(x.Display(), typed);

    // Every key and move arrives, in the order it was made.
    const auto keys = [&] {
        std::string got;
        std::istringstream in(s.HostEvents());
        for (std::string line; std::getline(in, line);) {
            const auto e = json::parse(line, nullptr, false);
            const std::string frame = e.is_object() ? e.value("frame", "") : "";
            if (frame.rfind("|KeySTD|Down|", 0) == 0)
                got += frame.substr(frame.find('|', 13) + 1, 1);
        }
        return got;
    };
    EXPECT_TRUE(test::WaitFor([&] { return keys() == typed; }, seconds(30))) << keys();
    // Each move of the pointer, left to right, reaches the host before the next is made.
    const auto moves = [&] {
        std::vector<int> xs;
        std::istringstream in(s.HostEvents());
        for (std::string line; std::getline(in, line);) {
            const auto e = json::parse(line, nullptr, false);
            const std::string frame = e.is_object() ? e.value("frame", "") : "";
            if (frame.rfind("|Mouse|Move|", 0) == 0)
                xs.push_back(std::stoi(frame.substr(12)));
        }
        return xs;
    };
    for (double fx = 0.2; fx < 0.85; fx += 0.1) {
        const std::size_t before = moves().size();
        ASSERT_TRUE(test::PointerOnWindow(x.Display(), kTitle, fx, 0.5));
        ASSERT_TRUE(test::WaitFor([&] { return moves().size() > before; }, seconds(30))) << fx;
    }
    const std::vector<int> xs = moves();
    EXPECT_GE(xs.size(), 7u);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << s.HostEvents();

    // The file arrives whole, and the picture is still moving.
    ASSERT_TRUE(
        test::WaitFor([&] { return s.TransferStatus("lossy.bin") == "COMPLETED"; }, seconds(120)))
        << s.TransferStatus("lossy.bin") << "\n"
        << s.Stderr();
    EXPECT_TRUE(test::ReadFile(s.Downloaded("lossy.bin")) == file);
    EXPECT_TRUE(PictureMoves());
    EXPECT_EQ(CountOf(s.ViewerLog(), std::string(viewer_lines::kStatusChange) + "Freezed"), 0u);

    const auto c = relay.Counters();
    std::cout << "[ relay    ] to host " << c.forwarded[0] << " packets (" << c.lost[0]
              << " lost), to viewer " << c.forwarded[1] << " (" << c.lost[1] << " lost)"
              << std::endl;
    EXPECT_GT(c.lost[0] + c.lost[1], 0u);
    EXPECT_GT(c.bytesForwarded[1], file.size());  // the file and the picture came through the relay
    Stop();
}

TEST_F(FaultNetwork, ATenSecondCutMidTransfer) {
    // A capped link keeps the transfer running long enough to be cut in the middle.
    test::TFaultProfile capped;
    capped.bytesPerSecond = 3 << 20;
    relay.SetProfile(capped);
    const std::string file = test::RandomBytes(24 << 20, 11);
    test::WriteFile(s.hostFiles / "cut.bin", file);
    Start();
    ASSERT_TRUE(PictureMoves());
    const std::size_t framesBefore = CountOf(s.ViewerLog(), kFirstFrame);
    const std::size_t contohostBefore = s.Sent("CONTOHOST").size();

    ASSERT_TRUE(s.RequestFile("cut.bin", file.size()));
    ASSERT_TRUE(
        test::WaitFor([&] { return s.TransferStatus("cut.bin") == "TRANSFERING"; }, seconds(30)));
    relay.ScheduleCut(milliseconds(0), seconds(10));

    // The viewer sees the frames stop, gives up the call and tries again, by itself.
    EXPECT_TRUE(s.ViewerLogged(viewer_lines::kFreezedReconnect, seconds(30)));
    EXPECT_TRUE(s.ViewerLogged(ui_lines::kTryToReconnect, seconds(30)));
    EXPECT_TRUE(s.ViewerLogged("[TryToReconnetHost] Tentativo 1 ", seconds(30)));
    ASSERT_TRUE(test::WaitFor([&] { return relay.LastRestore().has_value(); }, seconds(30)));

    // Frames again, without the operator: the time from the end of the cut.
    ASSERT_TRUE(test::WaitFor([&] { return CountOf(s.ViewerLog(), kFirstFrame) > framesBefore; },
                              seconds(90)))
        << s.ViewerLog();
    const auto back = steady_clock::now() - *relay.LastRestore();
    std::cout << "[ figure   ] frames again " << duration_cast<milliseconds>(back).count()
              << " ms after the end of a 10 s cut" << std::endl;
    EXPECT_TRUE(PictureMoves());
    EXPECT_TRUE(s.ViewerLogged(viewer_lines::kReconnectedSendingInfo));
    EXPECT_TRUE(s.ViewerLogged(ui_lines::kReconnected));
    EXPECT_TRUE(test::WaitFor([&] { return s.Sent("CONTOHOST").size() > contohostBefore; }));

    // The cut transfer ends one way or the other, and never as a half file under its name.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const std::string status = s.TransferStatus("cut.bin");
            return status == "COMPLETED" || status == "ERROR" || status == "CANCELLED";
        },
        seconds(90)))
        << s.TransferStatus("cut.bin");
    const std::string first = s.TransferStatus("cut.bin");
    std::cout << "[ figure   ] the cut transfer ended " << first << std::endl;
    if (first == "COMPLETED") {
        EXPECT_TRUE(test::ReadFile(s.Downloaded("cut.bin")) == file);
    } else {
        EXPECT_FALSE(std::filesystem::exists(s.Downloaded("cut.bin")));
        // Asked again, it arrives whole.
        const std::size_t ends = s.Sent("FILETRANS").size();
        ASSERT_TRUE(s.RequestFile("cut.bin", file.size()));
        ASSERT_TRUE(test::WaitFor(
            [&] {
                const auto lines = s.Sent("FILETRANS");
                return lines.size() > ends && s.TransferStatus("cut.bin") == "COMPLETED";
            },
            seconds(120)))
            << s.TransferStatus("cut.bin");
        EXPECT_TRUE(test::ReadFile(s.Downloaded("cut.bin")) == file);
    }
    for (const auto& name : DownloadNames())
        EXPECT_TRUE(name == "cut.bin" || name.ends_with(".qxpf")) << name;
    Stop();
}

}  // namespace
}  // namespace orvane
