#include "app/component_log.h"

#include <map>
#include <vector>

#include "app/txtlog.h"

namespace orvane {

namespace {

// The writers in use, by file (folder + stem): one per file in the process.
struct Writers {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<TTxtFileLog>> byFile;
};

Writers& Registry() {
    static Writers* writers = new Writers;  // outlives every static log owner
    return *writers;
}

std::shared_ptr<TTxtFileLog> WriterFor(const std::string& file) {
    Writers& w = Registry();
    std::lock_guard lock(w.mutex);
    auto& slot = w.byFile[file];
    if (auto existing = slot.lock())
        return existing;
    auto log = std::make_shared<TTxtFileLog>(file, ".log", true, TTxtFileLog::Variant::Component);
    slot = log;
    // Forget the writers nobody holds any more.
    for (auto it = w.byFile.begin(); it != w.byFile.end();)
        it = it->second.expired() ? w.byFile.erase(it) : std::next(it);
    return log;
}

}  // namespace

TComponentLog::TComponentLog(std::string stem) : _stem(std::move(stem)) {}

namespace {

// The last owner of a writer lets its queued lines reach the disk before the
// writer stops (a stopped writer drops what is still queued).
void Close(std::shared_ptr<TTxtFileLog> log) {
    if (log && log.use_count() == 1)
        log->Flush(std::chrono::milliseconds(1000));
}

}  // namespace

TComponentLog::~TComponentLog() {
    Close(std::move(_log));
}

void TComponentLog::SetLogActive(const std::string& logPath, bool active, bool debugOn) {
    std::shared_ptr<TTxtFileLog> closing;
    {
        std::lock_guard lock(_mutex);
        _debugOn = debugOn;
        if (!active) {
            closing = std::move(_log);
            _logPath.clear();
        } else if (!_log && !logPath.empty()) {
            _log = WriterFor(logPath + _stem);
            _logPath = logPath;
        }
    }
    Close(std::move(closing));  // outside the lock: it may wait for the disk
}

void TComponentLog::SetDebugOn(bool debugOn) {
    std::lock_guard lock(_mutex);
    _debugOn = debugOn;
}

void TComponentLog::WriteLog(const std::string& text, bool error, bool writeHowever) {
    std::shared_ptr<TTxtFileLog> log;
    {
        std::lock_guard lock(_mutex);
        if (!_log || !(error || _debugOn || writeHowever))
            return;
        log = _log;
    }
    log->Log(text);
}

bool TComponentLog::IsOpen() const {
    std::lock_guard lock(_mutex);
    return _log != nullptr;
}

bool TComponentLog::DebugOn() const {
    std::lock_guard lock(_mutex);
    return _debugOn;
}

std::string TComponentLog::LogPath() const {
    std::lock_guard lock(_mutex);
    return _logPath;
}

void GF_FlushComponentLogs(std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<TTxtFileLog>> open;
    {
        Writers& w = Registry();
        std::lock_guard lock(w.mutex);
        for (auto& [file, weak] : w.byFile)
            if (auto log = weak.lock())
                open.push_back(std::move(log));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto& log : open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        log->Flush(left);
    }
}

}  // namespace orvane
