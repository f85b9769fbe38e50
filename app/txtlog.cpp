/*
 * Formats each line on the caller's thread and writes it on the log object's single pool worker,
 * so lines reach the file in the order Log queued them. Log stamps the text through FormatLine
 * with the injected clock, then pushes the line with the file name, extension and date flag as one
 * request. Write picks the path by the clock at write time, opens or creates the file, and appends
 * the line with CR LF. Flush waits for the pool's pending count to reach zero; the destructor
 * stops the pool.
 */
#include "app/txtlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/settings.h"

namespace orvane {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    int millis = static_cast<int>(ms % 1000);
    // Division truncates toward zero, so before the epoch the remainder is negative: -1500 ms
    // gives secs -1 and millis -500, corrected here to secs -2 and millis 500.
    if (millis < 0) {
        millis += 1000;
        --secs;
    }
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis};
}

// The pool is the last member, so its worker is started only after the clock and names that Write
// reads are set.
TTxtFileLog::TTxtFileLog(std::string fileName, std::string ext, bool addDateTime, Variant variant,
                         LogClock clock)
    : _FileName(std::move(fileName)),
      _Ext(std::move(ext)),
      _AddDateTime(addDateTime),
      _variant(variant),
      _clock(clock ? std::move(clock) : LogClock([] { return std::chrono::system_clock::now(); })),
      _FThreadPool(
          std::make_unique<TThreadPool<TLogRequest>>([this](TLogRequest& r) { Write(r); }, 1)) {}

TTxtFileLog::~TTxtFileLog() {
    // Joins the worker while every member that Write uses still exists; Finalize drops lines still
    // queued, so callers Flush first.
    _FThreadPool->Stop();
}

std::string TTxtFileLog::FormatLine(const std::string& text) {
    const LocalTime t = ToLocalTime(_clock());
    char stamp[64];
    std::string line;
    if (_variant == Variant::Program) {
        // The time separator is ':' (the regional one on Linux's C locale).
        std::snprintf(stamp, sizeof stamp, "%02d:%02d.%02d.%03d", t.hour, t.minute, t.second,
                      t.millisecond);
        line.reserve(96 + text.size());
        line += '<';
        line += _prefix;
        line += "> [";
        line += std::to_string(GV_ProcessId);
        line += '|';
        line += std::to_string(GV_SessionId);
        line += '|';
        line += GV_UserName;
        line += '|';
        line += GV_UserName2;
        line += ']';
        line += GF_VersionText(GV_ProgramVersion);
        line += " - ";
    } else if (_variant == Variant::Client) {
        // fetch_add returns the old count, so the first line is row 1; concurrent callers still
        // get distinct rows.
        const int row = _rowNumber.fetch_add(1, std::memory_order_relaxed) + 1;
        std::snprintf(stamp, sizeof stamp, "[%02d] %02d:%02d:%02d.%03d ", row, t.hour, t.minute,
                      t.second, t.millisecond);
        // The client stamp already ends with a space and takes no " - ": row 7 gives "[07]
        // hh:nn:ss.zzz text".
        return stamp + text;
    } else {
        const int row = _rowNumber.fetch_add(1, std::memory_order_relaxed) + 1;
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d.%02d.%03d", t.day, t.month,
                      t.year, t.hour, t.minute, t.second, t.millisecond);
        line.reserve(48 + text.size());
        line += '[';
        line += std::to_string(row);
        line += "] ";
    }
    // The program and component variants both end with the stamp, " - " and the text.
    line += stamp;
    line += " - ";
    line += text;
    return line;
}

void TTxtFileLog::Log(const std::string& text, bool error) {
    // Dropped before formatting, so a suppressed line costs neither a clock read nor a row number.
    if (_variant == Variant::Program && !error && !GV_Debug.load(std::memory_order_relaxed))
        return;
    try {
        _FThreadPool->Push(TLogRequest{FormatLine(text), _Ext, _FileName, _AddDateTime});
    } catch (...) {
        // A finalized queue or an allocation failure loses the line, never the caller.
    }
}

bool TTxtFileLog::Flush(std::chrono::milliseconds timeout) {
    return _FThreadPool->WaitIdle(timeout);
}

std::string TTxtFileLog::PathFor(const TLogRequest& r,
                                 std::chrono::system_clock::time_point when) const {
    if (!r.AddDatetime)
        return r.FileName + r.Ext;
    const LocalTime t = ToLocalTime(when);
    char date[16];
    std::snprintf(date, sizeof date, "%s%04d%02d%02d", _variant == Variant::Client ? "" : "_",
                  t.year, t.month, t.day);
    return r.FileName + date + r.Ext;
}

namespace {

// Repeats after partial writes and EINTR; any other error returns false, which Write ignores.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void TTxtFileLog::Write(TLogRequest& r) {
    // The date is that of the moment of writing: a session running past
    // midnight continues in the next day's file.
    const std::string path = PathFor(r, _clock());
    std::string out;
    // Opened without O_CREAT first, so only the creation path below adds the leading bytes.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && _variant == Variant::Client) {
        // The client's log makes its folder; the others never do.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL lets exactly one writer create the file; a writer that loses the race gets EEXIST
        // and appends instead.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Written only by the creator, so these bytes appear once, at the start of the file.
            out = "\xEF\xBB\xBF";
        } else if (errno == EEXIST) {
            // Another writer created it in between: append to theirs.
            fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        }
    }
    if (fd < 0)
        return;  // missing folder, no access: the line is lost
    out += r.LogText;
    out += "\r\n";
    WriteAll(fd, out.data(), out.size());
    ::close(fd);
}

void GF_Log(const std::string& text, bool error) {
    // Lines logged before GV_Log is set or after it is cleared are lost.
    if (GV_Log)
        GV_Log->Log(text, error);
}

}  // namespace orvane
