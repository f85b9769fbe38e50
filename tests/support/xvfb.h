#pragma once
// A private X server for a test: the server picks a free display number
// itself (-displayfd) and says it once it accepts clients; it is stopped with
// SIGTERM so that it removes its lock file and socket.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane::test {

class Xvfb {
  public:
    // `extra` are further server options, such as "-wr" for a white screen.
    explicit Xvfb(const std::string& geometry = "1024x768x24",
                  std::vector<std::string> extra = {}) {
        std::string report =
            (std::filesystem::temp_directory_path() / "orvane-xvfb-XXXXXX").string();
        const int fd = mkstemp(report.data());
        if (fd < 0)
            return;
        ::close(fd);
        _report = report;
        // Locks left by servers that were killed are taken over by the server itself.
        std::vector<std::string> args = {"-displayfd", "1",         "-screen", "0",
                                         geometry,     "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto server = std::make_unique<ChildProcess>("/usr/bin/Xvfb", args,
                                                     std::map<std::string, std::string>{}, _report);
        std::string number;
        WaitFor([&] {
            // The number is a line of its own; the server's messages share the file.
            std::istringstream in(ReadFile(_report));
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    number = line;
            return !number.empty() || !server->Running();
        });
        if (number.empty() || !server->Running())
            return;
        _server = std::move(server);
        _display = ":" + number;
    }
    ~Xvfb() {
        if (_server && _server->Running()) {
            ::kill(_server->pid(), SIGTERM);
            _server->Wait(std::chrono::seconds(5));
        }
        if (!_report.empty())
            std::filesystem::remove(_report);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool Started() const { return _server != nullptr; }
    const std::string& Display() const { return _display; }

  private:
    std::unique_ptr<ChildProcess> _server;
    std::string _display;
    std::string _report;
};

}  // namespace orvane::test
