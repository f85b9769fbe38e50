// The engine's process-wide side: its threads, the handle registry, the
// field trials and where the library's own log lines go.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "api/task_queue/default_task_queue_factory.h"
#include "engine/kest_errors.h"
#include "engine/kest_internal.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_adapter.h"
#include "system_wrappers/include/field_trial.h"

#ifndef KEST_VERSION
#define KEST_VERSION 8000000
#endif

namespace kest {

// ---- registry and engine ---------------------------------------------------

namespace {
thread_local int t_renderCallbacks = 0;
std::atomic<bool> g_renderCallRefusalLogged{false};
}  // namespace

RenderCallbackScope::RenderCallbackScope() {
    ++t_renderCallbacks;
}
RenderCallbackScope::~RenderCallbackScope() {
    --t_renderCallbacks;
}

bool RefusedInRenderCallback() {
    if (t_renderCallbacks == 0)
        return false;
    if (!g_renderCallRefusalLogged.exchange(true))
        Log(2,
            "engine call from inside a render callback refused: a render callback must not call "
            "the engine");
    return true;
}

rtc_handle Registry::Add(std::shared_ptr<Object> object) {
    std::lock_guard lock(_mutex);
    const rtc_handle h = _next++;
    _objects.emplace(h, std::move(object));
    return h;
}

void Registry::Remove(rtc_handle handle) {
    if (RefusedInRenderCallback())
        return;
    std::shared_ptr<Object> doomed;
    {
        std::lock_guard lock(_mutex);
        auto it = _objects.find(handle);
        if (it == _objects.end())
            return;
        doomed = std::move(it->second);
        _objects.erase(it);
    }
    // Released outside the lock: releasing an engine object may wait for its thread.
}

namespace {

// A remote-desktop picture wants no playout delay: show each frame as soon as
// it is decoded.
const char kFieldTrials[] = "WebRTC-ForcePlayoutDelay/min_ms:0,max_ms:0/";

// "hh:mm:ss.mmm ": the library's own lines carry no time.
std::string Clock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return text;
}

class FileLogSink : public rtc::LogSink {
  public:
    explicit FileLogSink(std::string stem) : _stem(std::move(stem)) {}
    void OnLogMessage(const std::string& message) override {
        std::lock_guard lock(_mutex);
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char date[16];
        std::strftime(date, sizeof date, "_%Y%m%d", &tm);
        std::ofstream out(_stem + date + ".log", std::ios::app | std::ios::binary);
        if (out)
            out << Clock() << message;
    }

  private:
    std::mutex _mutex;
    std::string _stem;
};

std::mutex g_logMutex;
FileLogSink* g_logSink = nullptr;
// The level the program chose (rtc_set_debug_level); the engine's file gets
// what reaches it. The terminal never does: the program decides what it prints.
rtc::LoggingSeverity g_logLevel = rtc::LS_WARNING;

void KeepLibraryOffTheTerminal() {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    rtc::LogMessage::SetLogToStderr(false);
}

}  // namespace

Engine& TheEngine() {
    static Engine* engine = [] {
        auto* e = new Engine;  // never freed: see Engine
        // The library's own messages go to the engine's log file only.
        KeepLibraryOffTheTerminal();
        // ORVANE_KEST_FIELD_TRIALS replaces the trials (benchmarks compare with and without).
        static const std::string trials = [] {
            const char* v = std::getenv("ORVANE_KEST_FIELD_TRIALS");
            return std::string(v ? v : kFieldTrials);
        }();
        webrtc::field_trial::InitFieldTrialsFromString(trials.c_str());
        rtc::InitializeSSL();
        e->network = rtc::Thread::CreateWithSocketServer();
        e->network->SetName("kest_network", nullptr);
        e->network->Start();
        e->worker = rtc::Thread::Create();
        e->worker->SetName("kest_worker", nullptr);
        e->worker->Start();
        e->signaling = rtc::Thread::Create();
        e->signaling->SetName("kest_signaling", nullptr);
        e->signaling->Start();
        e->taskQueues = webrtc::CreateDefaultTaskQueueFactory();
        return e;
    }();
    return *engine;
}

Registry& Handles() {
    return TheEngine().registry;
}

void Log(int severity, const std::string& text) {
    switch (severity) {
        case 0:
            RTC_LOG(LS_INFO) << "[kest] " << text;
            break;
        case 1:
            RTC_LOG(LS_WARNING) << "[kest] " << text;
            break;
        default:
            RTC_LOG(LS_ERROR) << "[kest] " << text;
            ReportError(text);
            break;
    }
}

}  // namespace kest

using namespace kest;

extern "C" {

int32_t rtc_version(void) {
    return KEST_VERSION;
}

int rtc_init(void) {
    TheEngine();
    return 0;
}

void rtc_set_debug_level(int level) {
    if (level < rtc::LS_VERBOSE)
        level = rtc::LS_VERBOSE;
    if (level > rtc::LS_NONE)
        level = rtc::LS_NONE;
    KeepLibraryOffTheTerminal();
    std::lock_guard lock(g_logMutex);
    g_logLevel = static_cast<rtc::LoggingSeverity>(level);
    if (g_logSink) {
        rtc::LogMessage::RemoveLogToStream(g_logSink);
        rtc::LogMessage::AddLogToStream(g_logSink, g_logLevel);
    }
}

void rtc_set_log_file(const char* path_stem) {
    KeepLibraryOffTheTerminal();
    std::lock_guard lock(g_logMutex);
    if (g_logSink) {
        rtc::LogMessage::RemoveLogToStream(g_logSink);
        g_logSink = nullptr;  // kept alive: a logging thread may still hold it
    }
    if (!path_stem || !*path_stem)
        return;
    g_logSink = new FileLogSink(path_stem);
    rtc::LogMessage::AddLogToStream(g_logSink, g_logLevel);
    // The file says from the start which engine wrote it and what it keeps.
    g_logSink->OnLogMessage("[kest] log opened: engine " + std::to_string(KEST_VERSION) +
                            ", level " + std::to_string(static_cast<int>(g_logLevel)) + "\n");
}

}  // extern "C"
