#pragma once
// What a drop of local files on the remote screen may do (Qt-free): the
// checks of the dropped items, the size limit of a relayed connection, and
// the gate that lets exactly one host answer ("DropPath") queue the files of
// the current drop, and only shortly after the mouse trap went out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Bytes a relayed connection may carry in one selection.
inline constexpr int64_t kRelayTransferLimit = 2000000000;

// A connection is direct when the remote candidate's protocol is known and is not "relay".
bool IsDirectConnection(const std::string& remoteCandidateProtocol);
// GF_CheckTransferSize: a direct connection has no limit (limit 0); otherwise the total may be
// at most kRelayTransferLimit. `limit` is what the notice shows.
bool GF_CheckTransferSize(int64_t total, bool direct, int64_t& limit);

struct TDropCheck {
    std::vector<std::string> files;  // the files to upload, in drop order
    int64_t total = 0;               // their sizes (-1 for each one that cannot be read)
    bool folder = false;             // a folder was among the items: the drop is refused
    bool allowed = false;            // no folder and within the size limit
    int64_t limit = 0;               // the limit that applied (0: none)
};
// Walks the dropped paths in order: a folder ends the walk and refuses the drop; each file adds
// its size. `log` receives the lines of the walk.
TDropCheck CheckDroppedFiles(const std::vector<std::string>& paths, bool direct,
                             const std::function<void(const std::string&)>& log);

// The host's folder as an upload destination: the host's separator
// (THostProfile::PathSeparator) added when the path does not end with one.
std::string DropDestination(const std::string& path, const std::string& device);

class TDropGate {
  public:
    using Clock = std::chrono::steady_clock;
    // How long after the mouse trap the host's answer is taken.
    static constexpr std::chrono::milliseconds kAnswerBound{10000};

    // A new drop: any earlier drop's files are forgotten.
    void Begin();
    // The checks passed and the mouse trap went out at `now` for these files.
    void Armed(std::vector<std::string> files, Clock::time_point now);
    // The drop was refused or abandoned.
    void Cancel();
    // The files for a "DropPath" that arrived at `now`, once; nullopt (with the reason) when
    // no mouse trap is waiting, the answer is late, or the drop was already answered.
    std::optional<std::vector<std::string>> Take(Clock::time_point now, std::string& why);

  private:
    std::mutex _mutex;
    std::vector<std::string> _files;
    std::optional<Clock::time_point> _sentAt;
    bool _answered = false;
};

}  // namespace orvane
