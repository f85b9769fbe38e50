#pragma once
// The host's side of the remote explorer, inside the one folder the host
// serves. A Linux or Mac host shows that folder as "/"; a PC host shows its
// single-letter folders as drives ("C:\x" is root/C/x, as the file
// transfer reads it), and "C:" when there is none yet. Every path a viewer
// names is taken apart into plain components and opened one component at a
// time without following a symbolic link; ".." is refused. Symbolic links,
// devices and names the viewer could not read back are left out of listings.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "session/file_lists.h"
#include "session/protocol.h"

namespace orvane {

// What to send back for one request, and the event line to log.
struct TBrowserAnswer {
    bool taken = false;               // the frame was a file-browser request
    std::vector<std::string> frames;  // text frames to send
    // List packs to send, each one message, of `listType` in `hashJoined` encoding.
    std::vector<std::vector<std::string>> lists;
    char listType = 'L';
    bool hashJoined = false;
    nlohmann::ordered_json event;  // {"browser": ..., ...}
};

class THostFileBrowser {
  public:
    // `device` is the host's device string (its path style decides how paths
    // are read); `dropFolder` is relative to `root` (empty: the root; with
    // Windows paths the drive C).
    THostFileBrowser(std::string root, std::string device, std::string dropFolder = "");

    // Whether a text frame's command is one of the requests below.
    static bool IsRequest(const std::string& command);
    // "GListFile", "GListFileOO", "RFile", "MkDir", "DFile"; taken false for
    // any other frame.
    TBrowserAnswer HandleFrame(const TTextFrame& frame);
    // A received list: "R" deletes and answers a "D" list.
    TBrowserAnswer HandleList(char listType, bool hashJoined,
                              const std::vector<std::string>& lines);
    // "|MouseTrap|x|y|": the folder a drop goes into, as a "DropPath" frame.
    TBrowserAnswer MouseTrap();

    // The operations behind them, for tests and the bench.
    // The lines of an "L" list of `folder` (the first line is `folder`);
    // nullopt and `why` when it cannot be listed.
    std::optional<std::vector<std::string>> List(const std::string& folder, std::string* why) const;
    // The created folder's path as the viewer names it.
    std::optional<std::string> MakeDir(const std::string& path, std::string* why) const;
    bool Rename(const std::string& from, const std::string& to, std::string* why) const;
    // Deletes the entries of an "R" list; returns the paths that went.
    std::vector<std::string> Delete(const std::vector<std::string>& entries) const;
    // The drop folder as the viewer names it.
    std::string DropPath() const;

    TCKindDevice Kind() const { return _kind; }
    const std::string& Root() const { return _root; }

  private:
    std::optional<std::vector<std::string>> Components(const std::string& path,
                                                       std::string* why) const;
    std::vector<std::string> DriveLines() const;
    // An entry with the "." folder mark is a folder, deleted with all it holds;
    // without it a file (or, with `eitherKind`, whatever is there).
    bool DeleteEntry(const std::string& entry, bool eitherKind, std::string* why) const;

    std::string _root;
    std::string _device;
    TCKindDevice _kind;
    std::string _dropFolder;
};

}  // namespace orvane
