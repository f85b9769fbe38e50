// Local files dropped on the remote screen: once the host's pointer is at the
// drop point, the host is asked which folder lies under it ("MouseTrap"), and
// its one timely answer ("DropPath") queues the upload into that folder.

#include <QTimer>

#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "ui/drop_rules.h"
#include "ui/file_transfer_form.h"
#include "ui/message_form.h"

namespace orvane {

namespace {
// How long the drop waits for the host's pointer to reach the drop point.
constexpr int kPointerWaitMs = 2000;
constexpr int kPointerPollMs = 5;
}  // namespace

void TDesktopView::SetUpDrops() {
    _viewer->OnFilesDropped = [this](const std::vector<std::string>& paths, int x, int y) {
        FilesDropped(paths, x, y);
    };
    _viewer->OnMouseTrap = [this](const std::string& path) { OnMouseTrapReceived(path); };
}

void TDesktopView::FilesDropped(const std::vector<std::string>& paths, int x, int y) {
    GF_Log("[TDesktopView.WMDropFiles] Catcher.FileCount " + std::to_string(paths.size()));
    if (paths.empty() || !_viewer->FileSharing() || _viewer->OnlyViewing())
        return;
    _dropGate.Begin();
    const int drop = ++_dropSerial;
    // The pointer moves are sent as they come (at most one per 8 ms); the trap goes out
    // once the last one handed to the host is the drop point, or not at all.
    auto* timer = new QTimer(this);
    auto waited = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, waited, paths, x, y, drop] {
        int mx = 0, my = 0;
        _viewer->GetMouseCoord(mx, my);
        GF_Log("[TDesktopView.WMDropFiles] DRAGDROP 1 GetMouseCoord " + std::to_string(mx) + ":" +
               std::to_string(my));
        const bool arrived = mx == x && my == y;
        if (drop != _dropSerial) {
            timer->deleteLater();  // a later drop took over
            return;
        }
        if (!arrived && (*waited += kPointerPollMs) < kPointerWaitMs)
            return;
        timer->deleteLater();
        if (!arrived) {
            GF_Log(
                "[TDesktopView.WMDropFiles] the remote pointer did not reach the drop point in " +
                    std::to_string(kPointerWaitMs) + " ms: drop abandoned",
                true);
            return;
        }
        GF_Log("[TDesktopView.WMDropFiles] DRAGDROP 2 TrapMouseAndSendFiles ");
        TrapMouseAndSendFiles(paths);
    });
    timer->start(kPointerPollMs);
}

void TDesktopView::TrapMouseAndSendFiles(const std::vector<std::string>& paths) {
    const bool direct = IsDirectConnection(_remoteCandidateType);
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] DRAGDROP 3 File count: " +
           std::to_string(paths.size()) + " " + _remoteCandidateType);
    const TDropCheck check =
        CheckDroppedFiles(paths, direct, [](const std::string& line) { GF_Log(line); });
    if (check.folder) {
        GF_Log("[TDesktopView.TrapMouseAndSendFiles] Try to transfer folder ");
        _dropGate.Cancel();
        MessageWarning(this, "notice", "The drag and drop folders transfer is not permitted");
        return;
    }
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] Byte total to transfer:  " +
           std::to_string(check.total) + " MB " + std::to_string(check.total / 1000000) + "." +
           std::to_string(check.total % 1000000));
    if (!check.allowed) {
        _dropGate.Cancel();
        TellTransferSizeLimit(this, check.limit);
        return;
    }
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] DRAGDROP 3 can_trasnfer TrapMouseClickPath ");
    int x = 0, y = 0;
    _viewer->GetMouseCoord(x, y);
    if (_viewer->TrapMouseClickPath(x, y))
        _dropGate.Armed(check.files, TDropGate::Clock::now());
    else
        _dropGate.Cancel();
}

void TDesktopView::OnMouseTrapReceived(const std::string& path) {
    GF_Log("[TDesktopView.OnMouseTrapReceived] DRAGDROP 6 - click path: " + path);
    // An empty answer leaves the drop waiting for a better one.
    if (path.empty())
        return;
    std::string why;
    const auto files = _dropGate.Take(TDropGate::Clock::now(), why);
    if (!files) {
        GF_Log("[TDesktopView.OnMouseTrapReceived] DropPath ignored: " + why, true);
        return;
    }
    const std::string destination =
        DropDestination(path, GV_Device.empty() ? _viewer->HostPC().device : GV_Device);
    GF_Log("[TDesktopView.OnMouseTrapReceived] DestDevice: " + GV_Device +
           " DestPath: " + destination);
    if (files->empty()) {
        MessageWarning(this, "Warning", "Please select at least one item to transfer");
        return;
    }
    GF_Log("[TDesktopView.OnMouseTrapReceived] StartThreadPrepareToTransferLocalFiles " +
           std::to_string(files->size()));
    if (_transfer)
        _transfer->StartThreadPrepareToTransferLocalFiles(*files, GV_IdHost, destination, "PC",
                                                          GV_Device, false, false);
}

}  // namespace orvane
