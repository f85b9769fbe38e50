/*
 * Decides what a drop of local files on the remote screen may do. CheckDroppedFiles walks the
 * dropped paths and applies GF_CheckTransferSize, whose relay limit depends on IsDirectConnection,
 * and TDropGate hands the checked files to one host answer. The gate expects Begin, then Armed
 * once the mouse trap goes out, then Take when the host answers; Cancel returns it to the Begin
 * state. Every gate member runs under the same mutex.
 */
#include "ui/drop_rules.h"

#include <sys/stat.h>

#include <utility>

#include "app/host_profile.h"

namespace orvane {

bool IsDirectConnection(const std::string& remoteCandidateProtocol) {
    return !remoteCandidateProtocol.empty() && remoteCandidateProtocol != "relay";
}

// A direct link sets limit to 0 and always passes. A relayed one passes up to the limit inclusive:
// a total of exactly 2000000000 is allowed, 2000000001 is not.
bool GF_CheckTransferSize(int64_t total, bool direct, int64_t& limit) {
    if (direct) {
        limit = 0;
        return true;
    }
    limit = kRelayTransferLimit;
    return total <= limit;
}

TDropCheck CheckDroppedFiles(const std::vector<std::string>& paths, bool direct,
                             const std::function<void(const std::string&)>& log) {
    TDropCheck c;
    for (const std::string& path : paths) {
        struct stat st {};
        const bool found = ::stat(path.c_str(), &st) == 0;
        // The walk stops at the first folder. Files collected before it are cleared below, so a
        // refused drop never carries files.
        if (found && S_ISDIR(st.st_mode)) {
            c.folder = true;
            break;
        }
        // A path that stat cannot read subtracts one byte. Two 10-byte files plus one missing path
        // give a total of 19.
        c.total += found ? static_cast<int64_t>(st.st_size) : -1;
        if (log)
            log("[TDesktopView.TrapMouseAndSendFiles] AddToDroppedFile " + path);
        c.files.push_back(path);
    }
    if (c.folder) {
        c.files.clear();
        return c;
    }
    c.allowed = GF_CheckTransferSize(c.total, direct, c.limit);
    if (!c.allowed)
        c.files.clear();
    return c;
}

// An empty path stays empty. With separator '/', "docs" becomes "docs/" and "docs/" is returned
// unchanged.
std::string DropDestination(const std::string& path, const std::string& device) {
    const char separator = THostProfile(device).PathSeparator();
    if (path.empty() || path.back() == separator)
        return path;
    return path + separator;
}

void TDropGate::Begin() {
    std::lock_guard lock(_mutex);
    _files.clear();
    _sentAt.reset();
    _answered = false;
}

void TDropGate::Armed(std::vector<std::string> files, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    _files = std::move(files);
    _sentAt = now;
    _answered = false;
}

void TDropGate::Cancel() {
    Begin();
}

std::optional<std::vector<std::string>> TDropGate::Take(Clock::time_point now, std::string& why) {
    std::lock_guard lock(_mutex);
    if (_answered) {
        why = "the drop was already answered";
        return std::nullopt;
    }
    if (!_sentAt) {
        why = "no drop is waiting for a folder";
        return std::nullopt;
    }
    // A late answer also forgets the files, so a later Take reports that no drop is waiting rather
    // than that it was late.
    if (now - *_sentAt > kAnswerBound) {
        why = "the answer came after " +
              std::to_string(
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - *_sentAt).count()) +
              " ms";
        _files.clear();
        _sentAt.reset();
        return std::nullopt;
    }
    // A second "DropPath" for the same drop is refused until Begin or Armed clears the flag.
    // std::exchange leaves _files empty.
    _answered = true;
    _sentAt.reset();
    return std::exchange(_files, {});
}

}  // namespace orvane
