// Audio device modules on PulseAudio and the rtc_audio_module_* entry points.
//
// Playout: a thread of its own connects to the server, opens a playback
// stream, and asks the engine for 10 ms of mixed remote sound whenever the
// server has room for it, so the sound card's clock paces the loop. The
// stream asks the server for kPlayoutTargetMs of buffering in total: enough
// for a loaded two-core machine to keep the card fed between 10 ms blocks,
// and small beside what the network and the jitter buffer add. Every wait on
// the server is bounded: libwebrtc's worker thread, which starts and stops
// playout, never waits on the server, and stopping takes milliseconds
// whatever the server does. When the server goes away or is not there yet,
// the thread opens the stream again with a growing pause between attempts.
//
// Capture: a thread reads 10 ms blocks from the default input or the monitor
// of the default output and hands them to the engine; a program-fed module
// hands over what the program pushes, on the pushing thread.

#include "engine/kest_audio.h"
#include "engine/kest_audio_playback.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "api/task_queue/default_task_queue_factory.h"

namespace kest {

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// 48000 / 100 = 480 frames, so one block holds 480 × 2 = 960 samples, or 1920 bytes. Push, Play
// and RecordLoop all move sound in blocks of this size.
constexpr int kBlockFrames = kRate / 100;  // 10 ms
// The total buffering asked of the server for playout, in milliseconds. PlaybackSettings turns it
// into 7680 bytes through BytesFor.
constexpr int kPlayoutTargetMs = 40;
constexpr char kClientName[] = "Orvane Remote";
// Opening the playback stream: how long one attempt may take, the pauses
// between attempts, and how long a playout keeps trying without a server.
constexpr auto kOpenTimeout = std::chrono::seconds(3);
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLongestRetry = std::chrono::seconds(5);
constexpr auto kGiveUpAfter = std::chrono::minutes(10);

// The one format used by playout, capture and the pushed blocks: signed 16-bit little-endian, 48
// kHz, two interleaved channels. BytesFor and every block buffer assume these values.
pa_sample_spec Spec() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = kRate;
    spec.channels = kChannels;
    return spec;
}

// Bytes of `ms` milliseconds in the Spec format: 48 frames per ms × 2 channels × 2 bytes. For
// example, 10 ms gives 48 × 10 × 2 × 2 = 1920, exactly one block.
uint32_t BytesFor(int ms) {
    return static_cast<uint32_t>(kRate / 1000 * ms * kChannels * sizeof(int16_t));
}

struct Device {
    std::string name;         // the server's name, used to open a stream on it
    std::string description;  // the readable name shown to the user
};

// One synchronous look at the server: is it there, and which outputs does it
// have. Never starts a server of its own.
bool QueryServer(std::vector<Device>* sinks, std::string* error) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    bool ok = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Runs the loop until `done()` holds. It answers false on the deadline or when an iteration
    // fails, so a server that never answers cannot hold the caller.
    auto pump = [&](auto&& done) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (pa_mainloop_iterate(loop, 0, nullptr) < 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto state = [&] { return pa_context_get_state(ctx); };
        // Settled means either ready or in a state that can no longer become ready (failed or
        // terminated), so a refused connection ends the wait at once instead of at the deadline.
        const bool settled = pump([&] {
            const pa_context_state_t s = state();
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (settled && state() == PA_CONTEXT_READY) {
            std::vector<Device> found;
            bool listed = false;
            // The callback is a captureless lambda, so the output list and the done flag reach it
            // through the `user` pointer.
            struct Ctx {
                std::vector<Device>* out;
                bool* done;
            } c{&found, &listed};
            pa_operation* op = pa_context_get_sink_info_list(
                ctx,
                [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                    auto* c = static_cast<Ctx*>(user);
                    // Any nonzero `eol` ends the listing. Until then each call adds one sink, with
                    // missing names stored as empty text.
                    if (eol) {
                        *c->done = true;
                        return;
                    }
                    if (info)
                        c->out->push_back({info->name ? info->name : "",
                                           info->description ? info->description : ""});
                },
                &c);
            if (op) {
                // When the listing does not finish in time, the operation is cancelled, so that a
                // late callback can no longer write into `found` and `listed`, which are about to
                // go out of scope.
                ok = pump([&] { return listed; });
                if (!ok)
                    pa_operation_cancel(op);
                pa_operation_unref(op);
            }
            if (ok && sinks)
                *sinks = std::move(found);
        }
        if (!ok && error)
            *error = pa_strerror(pa_context_errno(ctx));
        pa_context_disconnect(ctx);
    } else if (error) {
        *error = ctx ? pa_strerror(pa_context_errno(ctx)) : "no context";
    }
    if (ctx)
        pa_context_unref(ctx);
    pa_mainloop_free(loop);
    return ok;
}

// The value (uint32_t)-1 leaves that field to the server. `tlength` asks for 40 ms in total, and
// `minreq` of 1920 bytes lets the server ask for data one 10 ms block at a time.
PulsePlayback::Settings PlaybackSettings() {
    PulsePlayback::Settings s{};
    s.spec = Spec();
    s.buffer.maxlength = static_cast<uint32_t>(-1);
    s.buffer.tlength = BytesFor(kPlayoutTargetMs);
    s.buffer.prebuf = static_cast<uint32_t>(-1);
    s.buffer.minreq = BytesFor(10);
    s.buffer.fragsize = static_cast<uint32_t>(-1);
    s.openTimeout = kOpenTimeout;
    s.client = kClientName;
    return s;
}

// One audio device for the engine in one of four capture modes. Standby and Program never query
// the server in Init. Microphone and Monitor read a server input on a thread of their own. Every
// mode except Program plays on a playout thread.
class PulseDevice : public KestAudioDevice {
  public:
    explicit PulseDevice(AudioCapture capture) : _capture(capture) {}
    // The playout and record threads use `this`, so they are stopped and joined before any member
    // is destroyed.
    ~PulseDevice() override { Terminate(); }

    int32_t ActiveAudioLayer(AudioLayer* layer) const override {
        if (layer)
            *layer = kLinuxPulseAudio;
        return 0;
    }
    // Play and Deliver read `_transport` under the same mutex, so neither can use a transport
    // while it is being replaced.
    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override {
        std::lock_guard lock(_transportMutex);
        _transport = transport;
        return 0;
    }

    // Init returns early once it has succeeded. Program mode skips the query and keeps an empty
    // output list. Microphone and Monitor fail with -1 when the server cannot be reached within
    // QueryServer's deadline.
    int32_t Init() override {
        if (_initialized)
            return 0;
        if (_capture == AudioCapture::Standby) {
            // Made without a server: playout waits for one, nothing is recorded.
            _initialized = true;
            return 0;
        }
        if (_capture != AudioCapture::Program) {
            std::vector<Device> sinks;
            std::string error;
            if (!QueryServer(&sinks, &error)) {
                Log(2, "audio: no sound server (" + error + ")");
                return -1;
            }
            std::lock_guard lock(_devicesMutex);
            _sinks = std::move(sinks);
        }
        _initialized = true;
        return 0;
    }
    // Init clears nothing itself; after Terminate, a later Init queries the server again and
    // refreshes the output list.
    int32_t Terminate() override {
        StopPlayout();
        StopRecording();
        _initialized = false;
        return 0;
    }
    bool Initialized() const override { return _initialized; }

    // An output with no readable description falls back to the server's own name, so no entry is
    // empty unless both names are.
    std::vector<std::string> OutputNames() const override {
        std::lock_guard lock(_devicesMutex);
        std::vector<std::string> names;
        for (const Device& d : _sinks)
            names.push_back(d.description.empty() ? d.name : d.description);
        return names;
    }

    // The count comes from the last successful Init. Program and Standby modules, which never
    // query, report 0.
    int16_t PlayoutDevices() override {
        std::lock_guard lock(_devicesMutex);
        return static_cast<int16_t>(_sinks.size());
    }
    int16_t RecordingDevices() override { return RecordsItself() ? 1 : 0; }
    // `guid` receives the server's name of the output, the name a stream is opened with. `name`
    // receives the readable description.
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override {
        std::lock_guard lock(_devicesMutex);
        if (index >= _sinks.size())
            return -1;
        if (name)
            CopyUtf8(_sinks[index].description, name, webrtc::kAdmMaxDeviceNameSize);
        if (guid)
            CopyUtf8(_sinks[index].name, guid, webrtc::kAdmMaxGuidSize);
        return 0;
    }
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override {
        if (index != 0 || !RecordsItself())
            return -1;
        if (name)
            CopyUtf8("default", name, webrtc::kAdmMaxDeviceNameSize);
        if (guid)
            CopyUtf8("default", guid, webrtc::kAdmMaxGuidSize);
        return 0;
    }
    // The stored name takes effect at the next StartPlayout, which copies it for the playout
    // thread. A running playout keeps its output.
    int32_t SetPlayoutDevice(uint16_t index) override {
        if (_capture == AudioCapture::Program)
            return index == 0 ? 0 : -1;  // plays nothing: its one device is none
        std::lock_guard lock(_devicesMutex);
        if (index >= _sinks.size())
            return -1;
        _playoutDevice = _sinks[index].name;
        return 0;
    }
    // Any device type clears the choice, which selects the server's default output.
    int32_t SetPlayoutDevice(WindowsDeviceType) override {
        std::lock_guard lock(_devicesMutex);
        _playoutDevice.clear();
        return 0;
    }
    int32_t SetRecordingDevice(uint16_t index) override { return index == 0 ? 0 : -1; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }

    int32_t PlayoutIsAvailable(bool* available) override {
        if (available)
            *available = _initialized;
        return 0;
    }
    // This only marks playout as initialised. Opening the stream is left to the playout thread, so
    // libwebrtc's caller never waits on the server here.
    int32_t InitPlayout() override {
        if (!_initialized)
            return -1;
        // The stream is opened by the playout thread: nothing here waits on the server.
        _playInitialized = true;
        return 0;
    }
    bool PlayoutIsInitialized() const override { return _playInitialized; }
    // The early return keeps a second start from making a second playout thread. Program mode only
    // sets the flag, since it plays nothing.
    int32_t StartPlayout() override {
        if (_playing)
            return 0;
        if (!_initialized)
            return -1;
        if (_capture == AudioCapture::Program) {
            _playing = true;
            return 0;
        }
        // A playout that ended (given up) leaves its thread behind.
        if (_playThread.joinable())
            StopPlayout();
        std::string device;
        {
            std::lock_guard lock(_devicesMutex);
            device = _playoutDevice;
        }
        {
            // The flag is reset under the same mutex PauseUnlessStopped waits with, so the waiting
            // thread sees a consistent flag.
            std::lock_guard lock(_stopMutex);
            _stopPlayout = false;
        }
        _playInitialized = true;
        _playing = true;
        // The device name is captured by value, so a later SetPlayoutDevice cannot change it under
        // the running thread.
        _playThread = std::thread([this, device] { PlayoutLoop(device); });
        return 0;
    }
    int32_t StopPlayout() override {
        {
            // The flag is set under the mutex and then notified, so a thread pausing between open
            // attempts (up to five seconds) wakes at once and never misses the wake-up.
            std::lock_guard lock(_stopMutex);
            _stopPlayout = true;
        }
        _stopWake.notify_all();
        if (_playThread.joinable())
            _playThread.join();
        _playing = false;
        _playInitialized = false;
        return 0;
    }
    bool Playing() const override { return _playing; }

    int32_t RecordingIsAvailable(bool* available) override {
        if (available)
            *available = _initialized;
        return 0;
    }
    int32_t InitRecording() override {
        if (!_initialized)
            return -1;
        _recordInitialized = true;
        return 0;
    }
    bool RecordingIsInitialized() const override { return _recordInitialized; }
    int32_t StartRecording() override {
        if (_recording)
            return 0;
        if (!_initialized)
            return -1;
        // Program and Standby modules open no stream. `_pushFill` is cleared so that a partial
        // block left by an earlier recording is not sent at the start of this one.
        if (!RecordsItself()) {  // the program pushes, or nothing is recorded
            std::lock_guard lock(_pushMutex);
            _pushFill = 0;
            _recording = true;
            return 0;
        }
        // A thread that ended on a read error leaves `_recording` false but stays joinable.
        // StopRecording joins it and frees its stream before a new one opens.
        if (_recordThread.joinable())  // ended on a server error
            StopRecording();
        const pa_sample_spec spec = Spec();
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = BytesFor(10);
        int error = 0;
        // "@DEFAULT_MONITOR@" records what the default output plays. A null device records the
        // default input. The fragment size of 1920 bytes matches one read in RecordLoop.
        const char* device = _capture == AudioCapture::Monitor ? "@DEFAULT_MONITOR@" : nullptr;
        _recordStream = pa_simple_new(nullptr, kClientName, PA_STREAM_RECORD, device,
                                      "shared sound", &spec, nullptr, &attr, &error);
        if (!_recordStream) {
            Log(2, std::string("audio: capture stream not opened: ") + pa_strerror(error));
            return -1;
        }
        _stopRecording = false;
        _recording = true;
        _recordThread = std::thread([this] { RecordLoop(); });
        return 0;
    }
    // The thread is joined before the stream is freed, because RecordLoop reads `_recordStream`
    // until it leaves.
    int32_t StopRecording() override {
        _stopRecording = true;
        if (_recordThread.joinable())
            _recordThread.join();
        if (_recordStream) {
            pa_simple_free(_recordStream);
            _recordStream = nullptr;
        }
        // `_recording` is cleared under `_pushMutex`, so a Push in progress finishes its block
        // before pushing stops.
        std::lock_guard lock(_pushMutex);
        _recording = false;
        _recordInitialized = false;
        return 0;
    }
    bool Recording() const override { return _recording; }

    // Only a Program module with a non-null buffer, a positive frame count and 1 or 2 channels is
    // accepted. Mono samples are copied into both channels. Each full block of 480 frames is
    // delivered at once on the calling thread. For example, pushing 1000 mono frames delivers two
    // blocks (960 frames) and keeps 40 for the next push.
    bool Push(const int16_t* samples, int frames, int channels) override {
        if (_capture != AudioCapture::Program || !samples || frames <= 0 ||
            (channels != 1 && channels != 2))
            return false;
        std::lock_guard lock(_pushMutex);
        if (!_recording)
            return true;  // nobody sends it yet: dropped like sound nobody hears
        for (int i = 0; i < frames; ++i) {
            const int16_t left = samples[i * channels];
            const int16_t right = channels == 2 ? samples[i * channels + 1] : left;
            _pushBlock[_pushFill * 2] = left;
            _pushBlock[_pushFill * 2 + 1] = right;
            if (++_pushFill == kBlockFrames) {
                Deliver(_pushBlock, 0);
                _pushFill = 0;
            }
        }
        return true;
    }

    // Speaker and microphone controls: the server's own mixer owns them.
    int32_t InitSpeaker() override { return 0; }
    bool SpeakerIsInitialized() const override { return true; }
    int32_t InitMicrophone() override { return 0; }
    bool MicrophoneIsInitialized() const override { return true; }
    int32_t SpeakerVolumeIsAvailable(bool* a) override { return Unavailable(a); }
    int32_t SetSpeakerVolume(uint32_t) override { return -1; }
    int32_t SpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MaxSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MinSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MicrophoneVolumeIsAvailable(bool* a) override { return Unavailable(a); }
    int32_t SetMicrophoneVolume(uint32_t) override { return -1; }
    int32_t MicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MaxMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MinMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t SpeakerMuteIsAvailable(bool* a) override { return Unavailable(a); }
    int32_t SetSpeakerMute(bool) override { return -1; }
    int32_t SpeakerMute(bool*) const override { return -1; }
    int32_t MicrophoneMuteIsAvailable(bool* a) override { return Unavailable(a); }
    int32_t SetMicrophoneMute(bool) override { return -1; }
    int32_t MicrophoneMute(bool*) const override { return -1; }
    int32_t StereoPlayoutIsAvailable(bool* a) const override { return Available(a); }
    int32_t SetStereoPlayout(bool enable) override { return enable ? 0 : -1; }
    int32_t StereoPlayout(bool* e) const override { return Available(e); }
    int32_t StereoRecordingIsAvailable(bool* a) const override { return Available(a); }
    int32_t SetStereoRecording(bool enable) override { return enable ? 0 : -1; }
    int32_t StereoRecording(bool* e) const override { return Available(e); }
    // The latency last measured by the playout thread, or 0 before any was measured.
    int32_t PlayoutDelay(uint16_t* ms) const override {
        if (ms)
            *ms = static_cast<uint16_t>(_playoutDelayMs.load());
        return 0;
    }
    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool) override { return -1; }
    int32_t EnableBuiltInAGC(bool) override { return -1; }
    int32_t EnableBuiltInNS(bool) override { return -1; }

  private:
    // Reads an input of the sound server itself.
    bool RecordsItself() const {
        return _capture == AudioCapture::Microphone || _capture == AudioCapture::Monitor;
    }

    static int32_t Unavailable(bool* a) {
        if (a)
            *a = false;
        return 0;
    }
    static int32_t Available(bool* a) {
        if (a)
            *a = true;
        return 0;
    }

    // Pauses up to `pause`; false when playout is being stopped.
    bool PauseUnlessStopped(std::chrono::milliseconds pause) {
        std::unique_lock lock(_stopMutex);
        return !_stopWake.wait_for(lock, pause, [&] { return _stopPlayout.load(); });
    }

    // Each attempt builds a fresh PulsePlayback, and Open receives the stop flag so it can abandon
    // an attempt during a stop. A failure is logged only once, and its time is kept. Failing
    // without pause for more than ten minutes, counted from the first failure, ends the loop.
    // Pauses double from 250 ms up to 5 s: 250, 500, 1000, 2000, 4000, 5000, 5000…
    void PlayoutLoop(const std::string& device) {
        auto retry = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetry);
        auto failingSince = std::chrono::steady_clock::now();
        bool failing = false;  // reported once until the stream plays again
        while (!_stopPlayout) {
            PulsePlayback playback(PlaybackSettings());
            std::string error;
            if (!playback.Open(device, _stopPlayout, error)) {
                if (_stopPlayout)
                    break;
                if (!failing) {
                    Log(2, "audio: playback stream not opened: " + error + " (trying again)");
                    failing = true;
                    failingSince = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - failingSince > kGiveUpAfter) {
                    Log(2,
                        "audio: no sound server for ten minutes: playout given up for this call");
                    break;
                }
                playback.Close();
                if (!PauseUnlessStopped(retry))
                    break;
                retry =
                    std::min(retry * 2,
                             std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetry));
                continue;
            }
            if (failing)
                Log(1, "audio: playback stream open again");
            // A successful open resets both the failure report and the pause, so a later loss
            // starts again at 250 ms.
            failing = false;
            retry = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetry);
            ++_playoutOpens;
            Play(playback);
            // A stream that stopped without a stop request counts as a new failure from now. The
            // next attempts follow the same once-only logging and ten-minute limit.
            if (!_stopPlayout) {
                Log(2, "audio: playback stopped: " + playback.Error("the stream failed") +
                           " (opening it again)");
                failing = true;
                failingSince = std::chrono::steady_clock::now();
            }
        }
        // Clearing `_playing` when the thread ends lets Playing() report the end, and lets
        // StartPlayout start again.
        _playing = false;
    }

    // Feeds the stream until it fails or playout stops.
    void Play(PulsePlayback& playback) {
        int16_t block[kBlockFrames * kChannels];
        while (!_stopPlayout) {
            size_t room = 0;
            if (!playback.Writable(room))
                return;
            // When the server has no room for a whole block, the loop runs the stream's loop
            // through Iterate and checks again, so writes keep pace with the sound card's clock.
            if (room < sizeof block) {
                if (!playback.Iterate())
                    return;
                continue;
            }
            size_t got = 0;
            {
                std::lock_guard lock(_transportMutex);
                if (_transport) {
                    int64_t elapsed = 0, ntp = 0;
                    _transport->NeedMorePlayData(kBlockFrames, kChannels * sizeof(int16_t),
                                                 kChannels, kRate, block, got, &elapsed, &ntp);
                }
            }
            // `got` counts samples of all channels together.
            if (got != static_cast<size_t>(kBlockFrames * kChannels))
                std::memset(block, 0, sizeof block);
            if (!playback.Write(block, sizeof block))
                return;
            const int latency = playback.LatencyMs();
            // A negative latency means none was measured, and the last value stays. The stored
            // value is used by PlayoutDelay and added to the capture delay in Deliver.
            if (latency >= 0)
                _playoutDelayMs = latency;
        }
    }

    void RecordLoop() {
        int16_t block[kBlockFrames * kChannels];
        while (!_stopRecording) {
            int error = 0;
            // The read waits until a whole block has been captured. On failure the loop leaves and
            // clears `_recording`, and the thread stays joinable until StopRecording.
            if (pa_simple_read(_recordStream, block, sizeof block, &error) < 0) {
                Log(2, std::string("audio: capture stopped: ") + pa_strerror(error));
                _recording = false;
                break;
            }
            const pa_usec_t latency = pa_simple_get_latency(_recordStream, &error);
            // An unknown latency counts as 0. Otherwise it is turned into milliseconds and capped
            // at one second; for example, 25 300 µs gives 25 ms.
            const int delay = latency == static_cast<pa_usec_t>(-1)
                                  ? 0
                                  : static_cast<int>(std::min<pa_usec_t>(latency / 1000, 1000));
            Deliver(block, delay);
        }
    }

    // Nothing is delivered without a transport. The reported delay is capture plus playout
    // latency: for example, 25 ms of capture and 40 ms of playout gives 65 ms.
    void Deliver(const int16_t* block, int delayMs) {
        std::lock_guard lock(_transportMutex);
        if (!_transport)
            return;
        uint32_t newLevel = 0;
        _transport->RecordedDataIsAvailable(
            block, kBlockFrames, kChannels * sizeof(int16_t), kChannels, kRate,
            static_cast<uint32_t>(delayMs + _playoutDelayMs), 0, 0, false, newLevel);
    }

    const AudioCapture _capture;
    std::atomic<bool> _initialized{false}, _playing{false}, _playInitialized{false},
        _recording{false}, _recordInitialized{false}, _stopPlayout{false}, _stopRecording{false};
    // Counts every successful stream open during playout, restarts included. It is only ever
    // increased.
    std::atomic<int> _playoutOpens{0};
    std::mutex _stopMutex;
    std::condition_variable _stopWake;
    std::atomic<int> _playoutDelayMs{0};
    std::mutex _transportMutex;
    webrtc::AudioTransport* _transport = nullptr;
    mutable std::mutex _devicesMutex;
    std::vector<Device> _sinks;
    // Read and written under `_devicesMutex`.
    std::string _playoutDevice;  // empty: the server's default output
    pa_simple* _recordStream = nullptr;
    std::thread _playThread, _recordThread;
    std::mutex _pushMutex;
    int16_t _pushBlock[kBlockFrames * kChannels] = {};
    int _pushFill = 0;
};

}  // namespace

rtc::scoped_refptr<KestAudioDevice> CreateAudioDevice(AudioCapture capture) {
    return rtc::make_ref_counted<PulseDevice>(capture);
}

AudioModule::~AudioModule() {
    if (!adm)
        return;
    // The module is moved into a local so that the last reference of this object is released
    // inside the blocking call, on the engine's worker thread.
    auto doomed = std::move(adm);
    TheEngine().worker->BlockingCall([&] { doomed = nullptr; });
}

// Copies at most `size - 1` bytes and always ends with a zero. If the text is cut, the copy steps
// back to the start of the cut character. For example, "abé" (bytes 61 62 C3 A9) into 4 bytes: the
// copy would end at A9, a continuation byte, so it steps back to C3 and copies "ab". A null `out`
// or zero `size` writes nothing.
void CopyUtf8(const std::string& text, char* out, size_t size) {
    if (!out || size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    // Step back over continuation bytes so that no character is cut in two.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

namespace {

// `device` keeps the KestAudioDevice for Push and OutputNames, which the AudioDeviceModule
// interface lacks. `adm` holds the reference. Any exception turns into 0, since the flat interface
// never throws.
rtc_handle AddModule(AudioCapture capture) {
    try {
        auto m = std::make_shared<AudioModule>();
        rtc::scoped_refptr<KestAudioDevice> device = CreateAudioDevice(capture);
        m->device = device.get();
        m->adm = device;
        return Handles().Add(m);
    } catch (...) {
        return 0;
    }
}

// Runs `f` on the engine's worker thread and waits for its answer. The answer is -1 for an unknown
// handle, a handle of another kind, or a module with no device module.
template <class F>
int OnAdm(rtc_handle module, F&& f) {
    auto m = Handles().Get<AudioModule>(module);
    if (!m || !m->adm)
        return -1;
    int result = -1;
    TheEngine().worker->BlockingCall([&] { result = f(m->adm.get()); });
    return result;
}

}  // namespace

rtc_handle CreateStandbyAudioModule() {
    const rtc_handle h = AddModule(AudioCapture::Standby);
    // Init is called directly, not on the worker: in Standby mode it only sets a flag and never
    // reaches the server.
    if (auto m = Handles().Get<AudioModule>(h))
        m->adm->Init();  // needs no server
    return h;
}

// A device module from libwebrtc itself. `device` stays null, so pushing to it fails and its
// output names come through PlayoutDeviceName.
rtc_handle CreateDummyAudioModule() {
    try {
        auto m = std::make_shared<AudioModule>();
        Engine& e = TheEngine();
        e.worker->BlockingCall([&] {
            m->adm = webrtc::AudioDeviceModule::Create(webrtc::AudioDeviceModule::kDummyAudio,
                                                       e.taskQueues.get());
        });
        if (!m->adm)
            return 0;
        return Handles().Add(m);
    } catch (...) {
        return 0;
    }
}

}  // namespace kest

using namespace kest;

extern "C" {

rtc_handle rtc_create_audio_module(void) {
    return AddModule(AudioCapture::Microphone);
}
rtc_handle rtc_create_loopback_audio_module(void) {
    return AddModule(AudioCapture::Monitor);
}
rtc_handle rtc_create_program_audio_module(void) {
    return AddModule(AudioCapture::Program);
}

// Called on the caller's thread, not the worker's, so pushed blocks reach the transport from the
// pushing thread. The answer is -1 for modules that are not program-fed.
int rtc_audio_module_push(rtc_handle module, const int16_t* samples, int frames, int channels) {
    auto m = Handles().Get<AudioModule>(module);
    if (!m || !m->device)
        return -1;
    return m->device->Push(samples, frames, channels) ? 0 : -1;
}

int rtc_audio_module_init(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->Init(); });
}
int rtc_audio_module_is_playing(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->Playing() ? 1 : 0; });
}
int rtc_audio_module_init_playout(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->InitPlayout(); });
}
int rtc_audio_module_start_playout(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->StartPlayout(); });
}
int rtc_audio_module_stop_playout(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->StopPlayout(); });
}
int rtc_audio_module_stop_recording(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->StopRecording(); });
}
int rtc_audio_module_terminate(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->Terminate(); });
}
int rtc_audio_module_playout_devices(rtc_handle module) {
    return OnAdm(module, [](webrtc::AudioDeviceModule* a) { return a->PlayoutDevices(); });
}
int rtc_audio_module_playout_device_name(rtc_handle module, int index, char* name256) {
    if (!name256)
        return -1;
    // The name is emptied first, so every failure leaves an empty string for the caller.
    name256[0] = '\0';
    auto m = Handles().Get<AudioModule>(module);
    if (!m || !m->adm || index < 0)
        return -1;
    // An engine-made device answers from its own list, with the readable name or the server's
    // name, without going through the worker thread.
    if (m->device) {
        const std::vector<std::string> names = m->device->OutputNames();
        if (static_cast<size_t>(index) >= names.size())
            return -1;
        CopyUtf8(names[index], name256, 256);
        return 0;
    }
    return OnAdm(module, [&](webrtc::AudioDeviceModule* a) {
        char name[webrtc::kAdmMaxDeviceNameSize] = {};
        char guid[webrtc::kAdmMaxGuidSize] = {};
        const int r = a->PlayoutDeviceName(static_cast<uint16_t>(index), name, guid);
        if (r == 0)
            CopyUtf8(name, name256, 256);
        return r;
    });
}
int rtc_audio_module_set_playout_device(rtc_handle module, int index) {
    return OnAdm(module, [&](webrtc::AudioDeviceModule* a) {
        // A negative index selects the server's default output. An index above 65535 is refused
        // rather than wrapped by the cast to uint16_t.
        if (index < 0)
            return a->SetPlayoutDevice(webrtc::AudioDeviceModule::kDefaultDevice);
        if (index > 0xFFFF)
            return -1;
        return a->SetPlayoutDevice(static_cast<uint16_t>(index));
    });
}
void rtc_destroy_audio_module(rtc_handle module) {
    // The type check makes sure a handle of another kind is not removed through this call.
    if (Handles().Get<AudioModule>(module))
        Handles().Remove(module);
}

}  // extern "C"

extern "C" rtc_handle rtc_create_audio_track(rtc_handle factory, const char* label) {
    auto f = Handles().Get<Factory>(factory);
    // A missing factory, null label or empty label gives 0 before anything is created.
    if (!f || !f->factory || !label || !*label)
        return 0;
    try {
        // The computer's sound, not a voice: no echo cancelling, gain control,
        // noise suppression or high-pass filter reshaping music and tones.
        cricket::AudioOptions options;
        options.echo_cancellation = false;
        options.auto_gain_control = false;
        options.noise_suppression = false;
        options.highpass_filter = false;
        auto source = f->factory->CreateAudioSource(options);
        if (!source)
            return 0;
        auto t = std::make_shared<AudioTrack>();
        t->track = f->factory->CreateAudioTrack(label, source.get());
        return t->track ? Handles().Add(t) : 0;
    } catch (...) {
        return 0;
    }
}
