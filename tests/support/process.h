#pragma once
// Starts a real program for an end-to-end test and waits for it, bounded.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvane::test {

class ChildProcess {
  public:
    // `env` is added to (and overrides) the test's own environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {},
                 const std::string& stdoutPath = {}, bool pipeStdin = false) {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq != std::string::npos)
                merged[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (auto& [k, v] : env)
            merged[k] = v;
        std::vector<std::string> envStrings;
        for (auto& [k, v] : merged)
            envStrings.push_back(k + "=" + v);

        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int inPipe[2] = {-1, -1};
        if (pipeStdin && ::pipe2(inPipe, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        }
        if (!stdoutPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        if (posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (inPipe[0] >= 0) {
            ::close(inPipe[0]);
            _stdin = inPipe[1];
        }
    }

    // Writes to the program's standard input (when it was started with a pipe).
    bool WriteStdin(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(_stdin, text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void CloseStdin() {
        if (_stdin >= 0)
            ::close(_stdin);
        _stdin = -1;
    }

    ~ChildProcess() {
        CloseStdin();
        if (_pid > 0 && !_status) {
            ::kill(_pid, SIGKILL);
            int st = 0;
            ::waitpid(_pid, &st, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    bool started() const { return _pid > 0; }

    // The exit code once the program has ended within `timeout`; -1 when it
    // died of a signal; nullopt while it runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!_status) {
            int st = 0;
            const pid_t r = ::waitpid(_pid, &st, WNOHANG);
            if (r == _pid) {
                _status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return _status;
    }

    bool Running() { return !Wait(std::chrono::milliseconds(0)); }

  private:
    pid_t _pid = -1;
    int _stdin = -1;
    std::optional<int> _status;
};

// The environment of a viewer (or of the parent that starts it) under test: its home, data,
// runtime and temporary folders inside the test's own `root`, the X screen `display`, and the
// engine from `engineDir`.
inline std::map<std::string, std::string> ViewerEnvironment(const std::filesystem::path& root,
                                                            const std::string& display,
                                                            const std::string& engineDir) {
    return {{"HOME", (root / "home").string()},
            {"ORVANE_ENGINE_DIR", engineDir},
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_RUNTIME_DIR", root.string()},
            {"TMPDIR", root.string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", display}};
}

// The process ids listed in `path` (e.g. the hosts a parent started); empty while the file is
// not there yet.
inline std::vector<pid_t> ReadPids(const std::string& path) {
    std::vector<pid_t> pids;
    std::ifstream in(path);
    for (pid_t p; in >> p;)
        pids.push_back(p);
    return pids;
}

}  // namespace orvane::test
