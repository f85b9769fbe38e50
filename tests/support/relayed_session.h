#pragma once
// A whole session of the real programs whose UDP traffic passes through a
// fault relay: orvane-parent starts the viewer and orvane-host and rewrites
// the candidates it relays to the relay's faces. Used by the network-fault
// tests, the lossy-transfer bench and the soak run.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/fault_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "ui/ui_log_lines.h"

namespace orvane::test {

class RelayedSession {
  public:
    using json = nlohmann::ordered_json;

    // `display`: the viewer's X display; empty: Qt's offscreen platform.
    RelayedSession(TFaultRelay& relay, std::string display, std::string binDir,
                   std::string engineDir)
        : _relay(relay),
          _display(std::move(display)),
          _bin(std::move(binDir)),
          _engine(std::move(engineDir)) {
        std::filesystem::create_directories(hostLog);
        std::filesystem::create_directories(hostFiles);
    }
    ~RelayedSession() {
        // The parent's programs end with it.
        _parent.reset();
    }

    // Starts the three programs; a host that ends is started again under the
    // same id, and the viewer's request to negotiate again ends the host.
    // False when the viewer does not reach its connected state in time.
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const std::string host = _bin + "/orvane-host --engine " + _engine +
                                 " --id 123456789 --viewer-id viewer --log " + hostLog.string() +
                                 " --events " + events.string() + " --files " + hostFiles.string();
        std::vector<std::string> args = {"--auto-ack",
                                         "--out",
                                         out.string(),
                                         "--host",
                                         host,
                                         "--relay-candidates",
                                         _relay.CandidateRewrite(),
                                         "--restart-host",
                                         "--restart-host-on-answer"};
        args.insert(args.end(), parentArgs.begin(), parentArgs.end());
        args.insert(args.end(), {"--", "-idhost=123456789", "-debug=1", "-device=PC"});
        _parent = std::make_unique<ChildProcess>(
            _bin + "/orvane-parent", args,
            std::map<std::string, std::string>{
                {"HOME", (tmp.path() / "home").string()},
                {"ORVANE_ENGINE_DIR", _engine},
                {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                {"XDG_RUNTIME_DIR", tmp.path().string()},
                {"TMPDIR", tmp.path().string()},
                {"QT_QPA_PLATFORM", _display.empty() ? "offscreen" : "xcb"},
                {"DISPLAY", _display}},
            (tmp.path() / "parent-stderr.txt").string(), true);
        return _parent->started() && ViewerLogged(ui_lines::kConnected, timeout);
    }
    // DISEXT from the parent; the parent's exit code (the viewer's), empty when it did not end in
    // time.
    std::optional<int> Stop() {
        if (!_parent)
            return std::nullopt;
        _parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
        return _parent->Wait(std::chrono::seconds(30));
    }
    ChildProcess& Parent() { return *_parent; }

    // The viewer's process id, from the parent's report of starting it; 0 before.
    int ViewerPid() {
        const std::string text = Stderr();
        const auto at = text.find("(pid ");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 5);
    }

    std::string ViewerLog() {
        std::string all;
        std::error_code ec;
        for (auto& f : std::filesystem::directory_iterator(logs, ec))
            all += ReadFile(f.path());
        return all;
    }
    bool ViewerLogged(const std::string& text,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    std::string Stderr() { return ReadFile(tmp.path() / "parent-stderr.txt"); }
    std::string HostEvents() { return ReadFile(events); }

    // The viewer's lines to the parent with this command.
    std::vector<json> Sent(const std::string& command) {
        std::vector<json> lines;
        std::istringstream in(ReadFile(out));
        for (std::string line; std::getline(in, line);) {
            auto m = json::parse(line, nullptr, false);
            if (m.is_object() && m.value("command", "") == command)
                lines.push_back(m);
        }
        return lines;
    }
    // The last FILETRANS status reported for this file name, or empty.
    std::string TransferStatus(const std::string& name) {
        std::string status;
        for (const auto& m : Sent("FILETRANS"))
            if (m.value("FileName", "").find(name) != std::string::npos)
                status = m.value("status", "");
        return status;
    }
    // A file of the host's folder, fetched by the viewer as the parent asks (RECLFI).
    bool RequestFile(const std::string& name, std::size_t size) {
        return _parent->WriteStdin(
            json({{"command", "RECLFI"}, {"namefile", name}, {"filesize", std::to_string(size)}})
                .dump() +
            "\n");
    }
    std::filesystem::path Downloaded(const std::string& name) const { return downloads / name; }

    // Further options of orvane-parent (such as --ice).
    std::vector<std::string> parentArgs;

    TempDir tmp;
    const std::filesystem::path logs = tmp.path() / "data/OrvaneRemote/Logs";
    const std::filesystem::path hostLog = tmp.path() / "host-logs";
    const std::filesystem::path hostFiles = tmp.path() / "host-files";
    const std::filesystem::path downloads = tmp.path() / "OrvaneRemoteTemp";
    const std::filesystem::path events = tmp.path() / "host-events.jsonl";
    const std::filesystem::path out = tmp.path() / "out.txt";

  private:
    TFaultRelay& _relay;
    std::string _display, _bin, _engine;
    std::unique_ptr<ChildProcess> _parent;
};

// Bytes that do not compress, the same for the same seed.
inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t v = random();
        for (std::size_t k = 0; k < 4 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

}  // namespace orvane::test
