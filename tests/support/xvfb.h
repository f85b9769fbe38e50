#pragma once
// A private X server for a test: a free display number, started and waited
// for, stopped with the test.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace orvane::test {

class Xvfb {
public:
    // `extra` are further server options, such as "-wr" for a white screen.
    explicit Xvfb(const std::string& geometry = "1024x768x24", std::vector<std::string> extra = {}) {
        for (int n = 100 + getpid() % 400, tries = 0; tries < 50; ++n, ++tries) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            std::vector<std::string> args = {":" + std::to_string(n), "-screen", "0", geometry,
                                             "-nolisten", "tcp"};
            args.insert(args.end(), extra.begin(), extra.end());
            auto server = std::make_unique<ChildProcess>("/usr/bin/Xvfb", args);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (WaitFor([&] { return std::filesystem::exists(socket) || !server->Running(); }) &&
                server->Running()) {
                _server = std::move(server);
                _display = ":" + std::to_string(n);
                return;
            }
        }
    }
    bool Started() const { return _server != nullptr; }
    const std::string& Display() const { return _display; }

private:
    std::unique_ptr<ChildProcess> _server;
    std::string _display;
};

}  // namespace orvane::test
