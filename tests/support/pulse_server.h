#pragma once
// A private PulseAudio server for a test or a benchmark: its own runtime
// folder, no configuration script, one null sink whose monitor can be read
// back, and a native-protocol socket in that folder. Stopped with the object.
//
// Running as root, pulseaudio warns and runs on (only a system-wide
// instance needs --system); as any other user it runs the same way.

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane::test {

class PulseServer {
  public:
    static constexpr const char* kSink = "orvane_test";

    // sinkDescription: the readable name the sink shows to clients.
    explicit PulseServer(const std::string& sinkDescription = "Orvane test output")
        : _sinkDescription(sinkDescription) {
        _socket = (_tmp.path() / "native").string();
        Start();
    }
    ~PulseServer() { Stop(); }

    // Starts the server (again) on the same socket: to clients it is the
    // desktop's sound server coming back. False with error() on failure.
    bool Start() {
        const auto dir = _tmp.path();
        const std::string program = "/usr/bin/pulseaudio";
        if (!std::filesystem::exists(program)) {
            _error = "pulseaudio is not installed";
            return false;
        }
        _proc = std::make_unique<ChildProcess>(
            program,
            std::vector<std::string>{
                "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                "--disallow-exit", "--log-target=stderr",
                // The sink first: once the socket takes connections, the sink is there.
                "-L",
                "module-null-sink sink_name=" + std::string(kSink) +
                    " rate=48000 channels=2 sink_properties='device.description=\"" +
                    _sinkDescription + "\"'",
                "-L", "module-native-protocol-unix socket=" + _socket + " auth-anonymous=1"},
            std::map<std::string, std::string>{{"HOME", dir.string()},
                                               {"XDG_RUNTIME_DIR", dir.string()},
                                               {"XDG_CONFIG_HOME", (dir / "config").string()},
                                               {"PULSE_RUNTIME_PATH", (dir / "pulse").string()},
                                               {"PULSE_STATE_PATH", (dir / "state").string()}},
            (dir / "pulse.log").string());
        if (!_proc->started() ||
            !WaitFor([&] { return Accepts() || !_proc->Running(); }, std::chrono::seconds(20)) ||
            !Accepts()) {
            _error = "pulseaudio did not start: " + ReadFile(dir / "pulse.log");
            _proc.reset();
            return false;
        }
        return true;
    }
    // Ends the server as a crash or a restart of the desktop's server would.
    void Stop() {
        if (_proc && _proc->Running()) {
            ::kill(_proc->pid(), SIGTERM);
            _proc->Wait(std::chrono::seconds(10));
        }
        _proc.reset();
        std::error_code ec;
        std::filesystem::remove(_socket, ec);
    }

    bool started() const { return _proc != nullptr; }
    const std::string& error() const { return _error; }
    // What PULSE_SERVER must hold for a client to reach this server.
    std::string address() const { return "unix:" + _socket; }
    // Makes this server the one every client of this process (and of the
    // programs it starts) talks to.
    void UseForThisProcess() const { ::setenv("PULSE_SERVER", address().c_str(), 1); }

  private:
    // The socket file appears when it is bound, a moment before the server listens on it.
    bool Accepts() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", _socket.c_str());
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    TempDir _tmp;
    std::string _sinkDescription, _socket, _error;
    std::unique_ptr<ChildProcess> _proc;
};

// Reads the null sink's monitor on a thread of its own: 48 kHz, mono mix.
class MonitorRecorder {
  public:
    static constexpr int kRate = 48000;

    explicit MonitorRecorder(const std::string& server) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kRate / 1000 * 5 * 2;  // 5 ms: the read times stay close to the sink's
        int error = 0;
        const std::string device = std::string(PulseServer::kSink) + ".monitor";
        _stream = pa_simple_new(server.c_str(), "orvane-test", PA_STREAM_RECORD, device.c_str(),
                                "monitor", &spec, nullptr, &attr, &error);
        if (!_stream) {
            _error = pa_strerror(error);
            return;
        }
        _thread = std::thread([this] { Run(); });
    }
    ~MonitorRecorder() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        if (_stream)
            pa_simple_free(_stream);
    }
    bool ok() const { return _stream != nullptr; }
    const std::string& error() const { return _error; }

    // Samples read so far (the index of the next one).
    int64_t Position() {
        std::lock_guard lock(_mutex);
        return _base + static_cast<int64_t>(_samples.size());
    }
    // Samples from `from` on (at most the last minute is kept).
    std::vector<int16_t> Since(int64_t from) {
        std::lock_guard lock(_mutex);
        const int64_t start = std::max<int64_t>(from - _base, 0);
        if (start >= static_cast<int64_t>(_samples.size()))
            return {};
        return std::vector<int16_t>(_samples.begin() + start, _samples.end());
    }
    // When sample `index` reached the monitor: its block's read time less
    // the samples that followed it in the block.
    std::chrono::steady_clock::time_point SampleTime(int64_t index) {
        std::lock_guard lock(_mutex);
        for (const auto& [end, at] : _blocks)
            if (index < end)
                return at - std::chrono::microseconds((end - index) * 1000000 / kRate);
        return std::chrono::steady_clock::now();
    }

    // Root-mean-square level and the frequency from zero crossings.
    static double Rms(const std::vector<int16_t>& s) {
        if (s.empty())
            return 0;
        double sum = 0;
        for (int16_t v : s)
            sum += double(v) * v;
        return std::sqrt(sum / s.size());
    }
    static double Frequency(const std::vector<int16_t>& s) {
        if (s.size() < 2)
            return 0;
        int crossings = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            if ((s[i - 1] < 0) != (s[i] < 0))
                ++crossings;
        return crossings / 2.0 * kRate / s.size();
    }

  private:
    void Run() {
        std::vector<int16_t> block(kRate / 100);
        while (!_stop) {
            int error = 0;
            if (pa_simple_read(_stream, block.data(), block.size() * 2, &error) < 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(_mutex);
            _samples.insert(_samples.end(), block.begin(), block.end());
            _blocks.emplace_back(_base + static_cast<int64_t>(_samples.size()), now);
            if (_samples.size() > static_cast<std::size_t>(kRate) * 60) {
                const std::size_t drop = kRate * 10;
                _samples.erase(_samples.begin(), _samples.begin() + drop);
                _base += drop;
                while (!_blocks.empty() && _blocks.front().first <= _base)
                    _blocks.erase(_blocks.begin());
            }
        }
    }

    pa_simple* _stream = nullptr;
    std::string _error;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    std::mutex _mutex;
    std::vector<int16_t> _samples;
    std::vector<std::pair<int64_t, std::chrono::steady_clock::time_point>> _blocks;
    int64_t _base = 0;
};

}  // namespace orvane::test
