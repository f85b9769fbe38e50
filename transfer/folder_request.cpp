#include "transfer/folder_request.h"

#include <algorithm>
#include <charconv>

#include "transfer/file_naming.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {

namespace {

// A decimal size that fits 64 bits (a larger one is no size).
bool AllDigits(const std::string& s) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSeparator(char c, const std::string& device) {
    return c == '/' || (PathStyleOf(device) == TPathStyle::Windows && c == '\\');
}

std::string WithoutTrailingSeparators(std::string folder, const std::string& device) {
    while (folder.size() > 1 && IsSeparator(folder.back(), device))
        folder.pop_back();
    return folder;
}

// The name a receiver makes of a remote path (as the engine cuts it).
std::string ReceivedName(const std::string& path, const std::string& device) {
    std::string name = FileNamePart(path, device);
    if (PathStyleOf(device) == TPathStyle::Windows)
        name = FileNamePart(name, kDeviceLinux);
    return name;
}

}  // namespace

bool SplitSizedEntry(const std::string& line, const std::string& sentDest, std::string& path,
                     int64_t& size, std::string* rest) {
    std::size_t fallback = std::string::npos, fallbackEnd = 0;
    for (std::size_t bar = line.find('|'); bar != std::string::npos;
         bar = line.find('|', bar + 1)) {
        const std::size_t end = line.find('|', bar + 1);
        const std::string field =
            line.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
        if (!AllDigits(field) || bar == 0)
            continue;
        const std::string after = end == std::string::npos ? "" : line.substr(end + 1);
        if (end == std::string::npos) {
            // "path|size": the last field is the size.
            if (fallback == std::string::npos || line.rfind('|') == bar) {
                fallback = bar;
                fallbackEnd = line.size();
            }
            continue;
        }
        if (!sentDest.empty() && after.compare(0, sentDest.size(), sentDest) == 0) {
            fallback = bar;
            fallbackEnd = end;
            break;
        }
        if (fallback == std::string::npos) {
            fallback = bar;
            fallbackEnd = end;
        }
    }
    if (fallback == std::string::npos)
        return false;
    path = line.substr(0, fallback);
    const std::string digits = line.substr(fallback + 1, fallbackEnd - fallback - 1);
    std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (rest)
        *rest = fallbackEnd < line.size() ? line.substr(fallbackEnd + 1) : "";
    return true;
}

std::string RequestedFolderName(const std::string& remoteFolder, const std::string& device) {
    const std::string name = ReceivedName(WithoutTrailingSeparators(remoteFolder, device), device);
    return IsPlainName(name) ? name : std::string();
}

std::optional<TFolderAnswerFile> ReadFolderAnswerLine(const std::string& line,
                                                      const std::string& remoteFolder,
                                                      const std::string& sentDest,
                                                      const std::string& localFolder,
                                                      const std::string& device, std::string* why) {
    auto refuse = [&](const std::string& reason) -> std::optional<TFolderAnswerFile> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    TFolderAnswerFile f;
    if (!SplitSizedEntry(line, sentDest, f.remotePath, f.size))
        return refuse("is not \"path|size|destination\"");
    const std::string folder = WithoutTrailingSeparators(remoteFolder, device);
    if (f.remotePath.size() <= folder.size() + 1 ||
        f.remotePath.compare(0, folder.size(), folder) != 0 ||
        !IsSeparator(f.remotePath[folder.size()], device))
        return refuse("is not below the folder asked for (" + remoteFolder + ")");
    std::string reason;
    auto comps = PathComponents(std::string_view(f.remotePath).substr(folder.size() + 1), device,
                                false, &reason);
    if (!comps || comps->empty())
        return refuse(comps ? "names no file" : reason);
    for (const auto& c : *comps)
        if (!IsPlainName(c))
            return refuse("holds a name that is not plain: " + c);
    if (comps->back() != ReceivedName(f.remotePath, device))
        return refuse("names a file the host would not name the same way");
    f.localFolder = localFolder;
    for (std::size_t i = 0; i + 1 < comps->size(); ++i)
        f.localFolder = JoinPath(f.localFolder, (*comps)[i]);
    return f;
}

bool TFolderRequests::Add(const std::string& peer, const std::string& remoteFolder,
                          const std::string& sentDest, const std::string& chosenLocal,
                          const std::string& device, bool mayReplace, Clock::time_point now,
                          std::string* why) {
    const std::string name = RequestedFolderName(remoteFolder, device);
    if (name.empty()) {
        if (why)
            *why = "the folder " + remoteFolder + " has no name to make here";
        return false;
    }
    TRequest r;
    r.remoteFolder = remoteFolder;
    r.sentDest = sentDest;
    r.localFolder = JoinPath(chosenLocal, name);
    r.device = device;
    r.mayReplace = mayReplace;
    r.askedAt = now;
    std::lock_guard lock(_mutex);
    auto& list = _requests[peer];
    Expire(list, now);
    list.push_back(std::move(r));
    return true;
}

void TFolderRequests::Expire(std::vector<TRequest>& list, Clock::time_point now) {
    std::erase_if(list, [&](const TRequest& r) {
        return r.answered ? now - r.lastPartAt > kPartsGap : now - r.askedAt > kUnansweredFor;
    });
}

std::size_t TFolderRequests::Pending(const std::string& peer) {
    std::lock_guard lock(_mutex);
    auto it = _requests.find(peer);
    if (it == _requests.end())
        return 0;
    Expire(it->second, Clock::now());
    return it->second.size();
}

std::vector<TFolderAnswerFile> TFolderRequests::Take(
    const std::string& peer, const std::vector<std::string>& lines, const std::string& device,
    Clock::time_point now, const std::function<int64_t(const std::string&)>& freeBytes,
    std::vector<std::string>& refused) {
    std::vector<TFolderAnswerFile> out;
    std::lock_guard lock(_mutex);
    auto& list = _requests[peer];
    Expire(list, now);
    // The request this part answers: an answer still coming in first, then
    // the oldest request not answered yet, for the first line that fits one.
    TRequest* request = nullptr;
    for (const auto& line : lines) {
        for (bool open : {true, false}) {
            for (auto& r : list)
                if (r.answered == open &&
                    ReadFolderAnswerLine(line, r.remoteFolder, r.sentDest, r.localFolder,
                                         r.device.empty() ? device : r.device, nullptr)) {
                    request = &r;
                    break;
                }
            if (request)
                break;
        }
        if (request)
            break;
    }
    if (!request) {
        for (const auto& line : lines)
            if (!line.empty())
                refused.push_back(line + transfer_lines::kNoFolderAskedFor);
        return out;
    }
    TRequest& r = *request;
    if (!r.answered) {
        r.answered = true;
        const std::string chosen = r.localFolder.substr(0, r.localFolder.find_last_of('/'));
        r.freeBytes = freeBytes ? freeBytes(chosen.empty() ? "/" : chosen) : INT64_MAX;
    }
    r.lastPartAt = now;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        std::string why;
        auto f = ReadFolderAnswerLine(line, r.remoteFolder, r.sentDest, r.localFolder,
                                      r.device.empty() ? device : r.device, &why);
        if (!f) {
            refused.push_back(line + " refused: " + why);
            continue;
        }
        if (r.full) {
            refused.push_back(line + " refused: the answer is over its bound");
            continue;
        }
        if (r.files + 1 > kMaxFiles) {
            r.full = true;
            refused.push_back(line + " refused: more than " + std::to_string(kMaxFiles) +
                              " files in one folder answer");
            continue;
        }
        if (f->size > r.freeBytes - r.bytes) {
            r.full = true;
            refused.push_back(line + " refused: the folder's files need more than the " +
                              std::to_string(r.freeBytes) + transfer_lines::kBytesFreeIn +
                              r.localFolder);
            continue;
        }
        r.bytes += f->size;
        ++r.files;
        f->mayReplace = r.mayReplace;
        out.push_back(std::move(*f));
    }
    return out;
}

}  // namespace orvane
