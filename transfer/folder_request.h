#pragma once
// Folder downloads: the folders asked for with SendMeDir and the rules the
// host's answer (its "S" list of files) must keep. The answer is the host's
// word: its destination field is not trusted. Every file lands in
// <chosen folder>/<the requested folder's own name>/ and below, at the place
// its remote path has below the requested folder; one answer (with its parts)
// is taken per request; the answer's total size must fit the free space.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One file of an answer, where it goes.
struct TFolderAnswerFile {
    std::string remotePath;
    int64_t size = 0;
    std::string localFolder;  // absolute local folder
    bool mayReplace = false;  // the operator was asked about replacing files there
};

// Splits "remote path|size|destination" when a "|" may sit in the names: the
// size is the first all-digit field after which the rest starts with
// `sentDest` (what this side sent as the destination), else the first
// all-digit field. Also reads "remote path|size" (cut at the last "|").
bool SplitSizedEntry(const std::string& line, const std::string& sentDest, std::string& path,
                     int64_t& size, std::string* rest = nullptr);

// The folder name a download of `remoteFolder` makes locally: its last
// component as the host writes paths; empty when it has none (a drive root).
std::string RequestedFolderName(const std::string& remoteFolder, const std::string& device);

// Where one line of an answer lands, or nullopt (reason in `why`): the remote
// path must lie below `remoteFolder`, every component below it a plain name.
std::optional<TFolderAnswerFile> ReadFolderAnswerLine(const std::string& line,
                                                      const std::string& remoteFolder,
                                                      const std::string& sentDest,
                                                      const std::string& localFolder,
                                                      const std::string& device, std::string* why);

class TFolderRequests {
  public:
    using Clock = std::chrono::steady_clock;
    // An unanswered request is kept this long.
    static constexpr std::chrono::minutes kUnansweredFor{10};
    // Parts of one answer follow each other closely: after this pause the
    // answer is over and the request is gone.
    static constexpr std::chrono::seconds kPartsGap{10};
    // Files one answer may name.
    static constexpr std::size_t kMaxFiles = 100000;

    // Notes a request for `remoteFolder` whose files go below
    // `chosenLocal`/<its name>. False (reason in `why`) when the folder has
    // no name to make here.
    bool Add(const std::string& peer, const std::string& remoteFolder, const std::string& sentDest,
             const std::string& chosenLocal, const std::string& device, bool mayReplace,
             Clock::time_point now, std::string* why = nullptr);

    // One part of an answer: the files to queue. Lines that break a rule, and
    // every line of an answer nobody asked for, are refused with a log text
    // each (in `refused`). `freeBytes` is asked once per answer, with the
    // local folder the answer lands in.
    std::vector<TFolderAnswerFile> Take(const std::string& peer,
                                        const std::vector<std::string>& lines,
                                        const std::string& device, Clock::time_point now,
                                        const std::function<int64_t(const std::string&)>& freeBytes,
                                        std::vector<std::string>& refused);

    std::size_t Pending(const std::string& peer);

  private:
    struct TRequest {
        std::string remoteFolder, sentDest, localFolder, device;
        bool mayReplace = false;
        Clock::time_point askedAt, lastPartAt;
        bool answered = false, full = false;
        int64_t freeBytes = 0, bytes = 0;
        std::size_t files = 0;
    };
    void Expire(std::vector<TRequest>& list, Clock::time_point now);
    std::mutex _mutex;
    std::map<std::string, std::vector<TRequest>> _requests;
};

}  // namespace orvane
