/*
 * Shared fixture for transfer sessions: Start launches orvane-host with fixed arguments plus the
 * test's own, then attaches the transfer engine and waits for the peer to connect. The engine's
 * callbacks write into Ends, and the tests poll it under its mutex. RandomBytes and TextBytes make
 * file contents, and Tree takes a snapshot of a folder to compare. Diagnostics joins the tails of
 * the host output, the host log files and the viewer log for failure messages.
 */
#pragma once
// The viewer side of a transfer session (the real client, desktop control and
// transfer engine, played by the test) against orvane-host in its own
// process, over a real WebRTC session on loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/file_naming.h"
#include "transfer/session_link.h"

namespace orvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// mt19937 is deterministic, so the same seed gives the same bytes; each byte is the low 8 bits of
// a 32-bit draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string TextBytes(std::size_t n) {
    std::string s;
    while (s.size() < n)
        s += "line " + std::to_string(s.size()) + " of a compressible file\n";
    s.resize(n);
    return s;
}

// Every regular file below `root`, relative path -> content.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // A missing root gives an empty map. Only regular files count, so empty folders leave no key;
    // on Linux the keys look like "Reports/.bashrc".
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = test::ReadFile(e.path());
    return out;
}

// Written by the engine callbacks and read by the tests; every access goes through mutex.
struct Ends {
    std::mutex mutex;
    // A later report for the same name overwrites the earlier one.
    std::map<std::string, TVRTCFileTrasnferStatus> status;  // by file name
    std::vector<std::string> log;
    // Counts progress callbacks, not bytes.
    int progress = 0;

    std::size_t Count(TVRTCFileTrasnferStatus s) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (auto& [name, st] : status)
            n += st == s;
        return n;
    }
    bool Logged(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& l : log)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class TransferSession : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> hostArgs = {}) {
        fs::create_directories(hostRoot());
        std::vector<std::string> args = {
            "--engine",    ORVANE_ENGINE_DIR, "--id",    "host1",
            "--viewer-id", "viewer",          "--files", hostRoot().string(),
            "--events",    events(),          "--log",   tmp.dir() + "hostlog"};
        fs::create_directories(tmp.path() / "hostlog");
        args.insert(args.end(), hostArgs.begin(), hostArgs.end());
        host =
            std::make_unique<test::ChildProcess>(std::string(ORVANE_BIN_DIR) + "/orvane-host", args,
                                                 std::map<std::string, std::string>{}, out(), true);
        ASSERT_TRUE(host->started());
        auto side = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
        ASSERT_TRUE(side.control) << side.error;
        client = side.client;
        control = side.control;
        // The engine may only reach what is granted here: the local() folder.
        access = std::make_shared<TOperatorFileAccess>();
        access->Grant(local().string());
        engine = AttachFileTransfer(control, access, false);
        // Callbacks run at once on the calling thread, so each one touches Ends only under its
        // mutex.
        engine->Deliver = [](std::function<void()> fn) { fn(); };
        engine->SetTempPath(tmp.dir() + "tmp");
        engine->Log = [this](const std::string& line, bool) {
            std::lock_guard lock(ends.mutex);
            ends.log.push_back(line);
        };
        engine->OnFileComplete = [this](const std::string&, const std::string&, int64_t,
                                        const std::string& name, uint32_t,
                                        TVRTCFileTrasnferStatus status, int) {
            // Verifying reports are dropped, so status only records the other states.
            if (status == FTS_Verifying)
                return;
            std::lock_guard lock(ends.mutex);
            ends.status[name] = status;
        };
        engine->OnSendBytes =
            engine->OnReceiveBytes = [this](const std::string&, int64_t, int64_t, int64_t) {
                std::lock_guard lock(ends.mutex);
                ++ends.progress;
            };
        relay = std::make_unique<test::HostRelay>(*host, out(), client, control, "host1");
        ASSERT_TRUE(test::WaitFor(
            [&] {
                IPeerPtr p = control->GetPeer("host1");
                return p && (p->GetConnectionStatus() == pcCONNECTED ||
                             p->GetConnectionStatus() == pcCOMPLETED);
            },
            60s))
            << test::ReadFile(out());
        // The host's channels are open once it answers.
        ASSERT_TRUE(test::WaitFor([&] { return control->SendFrame("host1", "|ImAlive|"); }, 30s));
    }

    // The engine is detached before the call is closed, and the relay goes last.
    void TearDown() override {
        if (engine)
            DetachFileTransfer(control, engine);
        if (control)
            control->CloseViewerCall("host1", false);
        relay.reset();
    }

    fs::path hostRoot() const { return tmp.path() / "host"; }
    fs::path local() const { return tmp.path() / "local"; }
    std::string out() const { return (tmp.path() / "host-out.txt").string(); }
    std::string events() const { return (tmp.path() / "events.jsonl").string(); }
    // Keeps the last 4000 bytes of the host output and of the viewer log, and the last 3000 of
    // each host log file, so failure messages stay short.
    std::string Diagnostics() {
        std::string all = test::ReadFile(out());
        if (all.size() > 4000)
            all = all.substr(all.size() - 4000);
        std::lock_guard lock(ends.mutex);
        std::string log;
        for (const auto& l : ends.log)
            log += l + "\n";
        if (log.size() > 4000)
            log = log.substr(log.size() - 4000);
        std::string hostLog;
        for (const auto& e : fs::directory_iterator(tmp.path() / "hostlog")) {
            std::string text = test::ReadFile(e.path());
            if (text.size() > 3000)
                text = text.substr(text.size() - 3000);
            hostLog += e.path().filename().string() + ":\n" + text + "\n";
        }
        return "host:\n" + all + "\nhost logs:\n" + hostLog + "\nviewer:\n" + log;
    }

    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> host;
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::shared_ptr<TOperatorFileAccess> access;
    std::shared_ptr<TVRTCFileTransfer> engine;
    std::unique_ptr<test::HostRelay> relay;
    Ends ends;
};

}  // namespace orvane::test
