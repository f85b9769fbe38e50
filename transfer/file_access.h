#pragma once
// Which local files a transfer may read and where it may write. The other
// side names files and folders; these rules turn its names into open
// descriptors, or refuse them.

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class IFileAccessPolicy {
  public:
    virtual ~IFileAccessPolicy() = default;
    // Opens a file this side may send. `path` is as the peer (or this side's
    // own queue) names it. -1 and the reason in `why` when refused; `local`
    // receives the local path.
    virtual int OpenForSending(const std::string& path, std::string& local, std::string& why) = 0;
    // Opens (and with `create` makes) the folder a received file goes into.
    virtual int OpenDestination(const std::string& folder, bool create, std::string& local,
                                std::string& why) = 0;
    // Whether a local path may be offered to the peer (queued for upload).
    virtual bool MayOffer(const std::string& path) const = 0;
};

// The operator's side: the peer may read only files the operator offered in
// this session, and received files go only below folders the operator chose
// (and the temporary folder).
class TOperatorFileAccess : public IFileAccessPolicy {
  public:
    // Marks local files (full paths) as offered to the peer.
    void Offer(const std::vector<std::string>& paths);
    void Offer(const std::string& path) { Offer(std::vector<std::string>{path}); }
    // Lets received files go below `folder`.
    void Grant(const std::string& folder);

    int OpenForSending(const std::string& path, std::string& local, std::string& why) override;
    int OpenDestination(const std::string& folder, bool create, std::string& local,
                        std::string& why) override;
    bool MayOffer(const std::string&) const override { return true; }
    bool IsOffered(const std::string& path) const;
    // The files of the operator's clipboard (its latest copy of files; an
    // empty list once it holds something else). Only these may the host
    // fetch unasked, and they are offered.
    void SetClipboardFiles(const std::vector<std::string>& paths);
    bool IsClipboardFile(const std::string& path) const;

  private:
    mutable std::mutex _mutex;
    std::set<std::string> _offered, _clipboard;
    std::vector<std::string> _granted;
};

// A host that serves one folder: every path it is given is taken inside that
// root ("C:\a" and "/a" both name root/a... with the drive as a folder), and
// nothing outside it is ever read or written.
class TRootedFileAccess : public IFileAccessPolicy {
  public:
    TRootedFileAccess(std::string root, std::string device);
    int OpenForSending(const std::string& path, std::string& local, std::string& why) override;
    int OpenDestination(const std::string& folder, bool create, std::string& local,
                        std::string& why) override;
    bool MayOffer(const std::string& path) const override;
    const std::string& Root() const { return _root; }

  private:
    std::string _root, _device;
};

// Normalises a local absolute path: one "/" between components, no "." or
// "..", no trailing "/". Empty when the path is not absolute.
std::string NormalLocalPath(const std::string& path);

}  // namespace orvane
