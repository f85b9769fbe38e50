// The host's file browser as the viewer control sees it: listings and change
// notices from the host go on to whoever shows them, and a drop on the picture
// asks the host which folder lies under its pointer.

#include "app/txtlog.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

void TVRTCWinViewer::SetFileList(const std::string& folder, const std::vector<std::string>& lines) {
    OnMain([this, folder, lines] {
        if (OnFileList)
            OnFileList(folder, lines);
    });
}

void TVRTCWinViewer::RemoveFiles(const std::vector<std::string>& paths) {
    OnMain([this, paths] {
        if (OnFilesRemoved)
            OnFilesRemoved(paths);
    });
}

void TVRTCWinViewer::AddDirectoryToFileBrowser(const std::string& folder) {
    OnMain([this, folder] {
        if (OnDirectoryCreated)
            OnDirectoryCreated(folder);
    });
}

bool TVRTCWinViewer::TrapMouseClickPath(int x, int y) {
    if (!GetPeer())
        return false;
    const std::string text = "|MouseTrap|" + std::to_string(x) + "|" + std::to_string(y) + "|";
    Trace("[TrapMouseClickPath] DRAGDROP 4 " + text);
    if (SendDesktopEvent(text))
        return true;
    Trace("[TrapMouseClickPath] pack not sende  ", true);
    return false;
}

void TVRTCWinViewer::SendPathToForm(const std::string& path) {
    if (_onlyViewing || !IsPeerConnected())
        return;
    Trace("[TVRTCWinViewer.SendPathToForm] DRAGDROP 5 - path: " + path);
    OnMain([this, path] {
        if (OnMouseTrap)
            OnMouseTrap(path);
    });
}

}  // namespace orvane
