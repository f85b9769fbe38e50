#pragma once
// Plain text logs, one line per event, written by one background thread per
// log object so that no caller waits for the disk. Two variants share the
// writer: the program log (prefixed header, informational lines only in debug
// mode) and the component log (numbered lines, every line written).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/thread_queue.h"

namespace orvane {

struct TLogRequest {
    std::string LogText;
    std::string Ext;
    std::string FileName;
    bool AddDatetime = false;
};

using LogClock = std::function<std::chrono::system_clock::time_point()>;

class TTxtFileLog {
  public:
    // Program: "<prefix> [pid|session|user|user]version - hh:nn.ss.zzz - text", debug-gated.
    // Component: "[row] dd/mm/yyyy hh:nn.ss.zzz - text", file name_yyyymmdd.
    // Client (the WebRTC client's log): "[row] hh:nn:ss.zzz text", file nameyyyymmdd.
    enum class Variant { Program, Component, Client };

    // `clock` defaults to the system clock; tests pass their own to cross midnight.
    TTxtFileLog(std::string fileName, std::string ext, bool addDateTime,
                Variant variant = Variant::Program, LogClock clock = {});
    ~TTxtFileLog();

    TTxtFileLog(const TTxtFileLog&) = delete;
    TTxtFileLog& operator=(const TTxtFileLog&) = delete;

    // Program variant only; set it before the first line.
    void SetPrefix(std::string prefix) { _prefix = std::move(prefix); }

    // Formats one line with the current local time and queues it; returns at
    // once and never throws. The program variant drops non-error lines unless
    // GV_Debug is on; the component variant ignores `error`.
    void Log(const std::string& text, bool error = false);

    // Waits (bounded) until every queued line has been handled. Used before the
    // process ends so that its last lines reach the disk.
    bool Flush(std::chrono::milliseconds timeout);

    // The line as Log would queue it (without the line end).
    std::string FormatLine(const std::string& text);

    // The file a line written at `when` goes to.
    std::string PathFor(const TLogRequest& r, std::chrono::system_clock::time_point when) const;

  private:
    void Write(TLogRequest& request);

    std::string _prefix;
    const std::string _FileName;
    const std::string _Ext;
    const bool _AddDateTime;
    const Variant _variant;
    LogClock _clock;
    std::atomic<int32_t> _rowNumber{0};
    std::unique_ptr<TThreadPool<TLogRequest>> _FThreadPool;
};

// Writes to the program log GV_Log; does nothing while it does not exist.
void GF_Log(const std::string& text, bool error = false);

// Local time split into fields, milliseconds included.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

}  // namespace orvane
