// The session's view of the host's screen: its monitors, the resolutions it
// offers and the connection quality. The window shows what is raised here.

#include <QPointer>
#include <QTimer>

#include "app/lang.h"
#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"

namespace orvane {

namespace {

// Counts outside 1 to 64 are refused by OnMonitorsInfo before any state changes.
constexpr int kMaxMonitors = 64;
// The resolution list kept for the window and for PickResolution is cut to this many items.
constexpr std::size_t kMaxResolutions = 256;
// Delay for the single-shot handovers that follow a new resolution list or a new selected size.
constexpr auto kHandOverDelay = std::chrono::milliseconds(20);

}  // namespace

void TViewerSession::SetUpMonitorEvents() {
    // The viewer raises these on the session's threads: each is moved to the
    // main thread with a copy of its arguments.
    QPointer<TViewerSession> self(this);
    // Each handler captures a QPointer, so a task posted to the main thread after the session is
    // destroyed does nothing.
    _viewer->OnReceiveMonitorsInfo = [self](int count, int active, int width, int height) {
        PostToMain([self, count, active, width, height] {
            if (self)
                self->OnMonitorsInfo(count, active, width, height);
        });
    };
    // The modes are captured by value, so the posted task has its own copy once the handler
    // returns.
    _viewer->OnReceiveMonitorResolution = [self](const std::vector<TVRTCScreenResolution>& modes) {
        PostToMain([self, modes] {
            if (self)
                self->OnMonitorResolutions(modes);
        });
    };
    _viewer->OnChangeMonitorResolution = [self](int width, int height) {
        PostToMain([self, width, height] {
            if (!self)
                return;
            const std::string size = FormatResolution(width, height);
            GF_Log("[TDesktopView.RTCViewerChangeMonitorResolution] " + size);
            emit self->resolutionSelected(QString::fromStdString(size));
        });
    };
    _viewer->OnChangeVideoQuality = [self](TVRTCVideoQualty quality) {
        PostToMain([self, quality] {
            if (self)
                self->SelectQuality(quality);
        });
    };
    _viewer->OnPrivateModeEvent = [self](bool active) {
        PostToMain([self, active] {
            // Private-mode events are dropped when the viewer reports private mode as unavailable,
            // so the window never shows a state it cannot toggle.
            if (!self || !self->_viewer->PrivateModeAvailable())
                return;
            GF_Log(active ? ui_lines::kPrivateModeOn : ui_lines::kPrivateModeOff);
            emit self->privateModeChanged(active);
        });
    };
}

void TViewerSession::OnMonitorsInfo(int count, int active, int width, int height) {
    // The active monitor is a zero-based index, so count 2 with active 2 is refused, while count 2
    // with active 1 is accepted.
    if (count < 1 || count > kMaxMonitors || active < 0 || active >= count) {
        GF_Log("[TDesktopView.RTCViewerReceiveMonitorsInfo] refused: " + std::to_string(active) +
                   " / " + std::to_string(count),
               true);
        return;
    }
    _viewer->HostPC().num_monitor = count;
    _viewer->SetActiveMonitor(active);
    GF_Log("[TDesktopView.RTCViewerReceiveMonitorsInfo] " + std::to_string(active) + " / " +
           std::to_string(count));
    // A zero or negative size leaves the shown selection as it was.
    if (width > 0 && height > 0)
        UpdateSelectedResolution(width, height);
    GF_Log("[TDesktopView.ActivateMultimonitorButtons] Active Monitor " + std::to_string(active) +
           " num monitor " + std::to_string(count));
    // When the buttons are clamped, monitors past the limit stay counted in num_monitor but get no
    // button.
    const TMonitorButtons buttons = MonitorButtonsFor(count, active);
    if (buttons.clamped)
        GF_Log("[TDesktopView.ActivateMultimonitorButtons] only the first " +
               std::to_string(kMaxMonitorButtons) + " monitors get a button");
    emit monitorsChanged(buttons);
}

void TViewerSession::ChangeMonitor(int number) {
    GF_Log("[TDesktopView.ChangMonitorWithButton] - monitor selected " + std::to_string(number));
    // Buttons are numbered from one and the viewer from zero, so button 1 asks for monitor 0; any
    // number is ignored while num_monitor is still 0.
    if (number >= 1 && number <= _viewer->HostPC().num_monitor)
        _viewer->RequestChangetActiveMonitor(number - 1);
}

void TViewerSession::OnMonitorResolutions(const std::vector<TVRTCScreenResolution>& modes) {
    // The raw count is kept to log how many entries were lost: 300 modes giving 280 items, cut to
    // 256, log 44 of 300 left out.
    const std::size_t before = modes.size();
    _resolutions = ResolutionItems(modes);
    if (_resolutions.size() > kMaxResolutions)
        _resolutions.resize(kMaxResolutions);
    // std::min keeps the subtraction from wrapping if ResolutionItems returned more items than it
    // was given.
    if (_resolutions.size() != before)
        GF_Log("[TDesktopView.RTCViewerReceiveMonitorResolution] " +
               std::to_string(before - std::min(before, _resolutions.size())) + " of " +
               std::to_string(before) + " entries are not resolutions or too many: left out");
    // Handed back a moment later, as the thread of the original does.
    GF_Log("[TTHUpdateResolutions.Execute] Start ");
    QPointer<TViewerSession> self(this);
    // The End line is logged even when the session is already gone and nothing was updated.
    QTimer::singleShot(kHandOverDelay, this, [self] {
        if (self)
            self->UpdateResolutions();
        GF_Log("[TTHUpdateResolutions.Execute] End ");
    });
}

// Exceptions from the emit or from the monitor info request are logged here and not passed on.
void TViewerSession::UpdateResolutions() {
    try {
        GF_Log(ui_lines::kResolutions + StatusText(_viewer->Status()) + " " +
               std::to_string(_resolutions.size()));
        emit resolutionsChanged(_resolutions);
        // The list is published before the host is asked for its monitor info again.
        _viewer->RequestInfoMonitor();
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.UpdateResolutions] EX1 ") + e.what(), true);
    }
}

void TViewerSession::UpdateSelectedResolution(int width, int height) {
    // The list is rebuilt on this thread, so it is never half-filled here: the
    // selection is only handed back a moment later, after a rebuild in progress.
    QPointer<TViewerSession> self(this);
    QTimer::singleShot(kHandOverDelay, this, [self, width, height] {
        if (self)
            emit self->resolutionSelected(QString::fromStdString(FormatResolution(width, height)));
    });
}

void TViewerSession::PickResolution(int index) {
    // Picks made before the connection is up, or outside the current list, are ignored.
    if (!_connected)
        return;
    if (index < 0 || index >= static_cast<int>(_resolutions.size()))
        return;
    GF_Log("[TDesktopView.scGPComboBox_ChangeResolutionsChange] ");
    // The host is sent the list index as text together with that item's caption.
    _viewer->ChangeScreenResolution(
        {std::to_string(index), _resolutions[static_cast<std::size_t>(index)].caption});
}

void TViewerSession::FillQualityList() {
    IPeerPtr peer = _viewer->GetPeer();
    const std::string device = GV_Device.empty() ? _viewer->HostPC().device : GV_Device;
    // Without a peer the remote version is 0, and the rule is told there is no peer.
    const int64_t version = peer ? peer->GetValues().FullRemoteVersion : 0;
    const TQualityListRule rule =
        QualityListFor(peer != nullptr, device, version, static_cast<int>(_videoQuality));
    emit qualityRuleChanged(rule, static_cast<int>(_videoQuality));
}

void TViewerSession::SelectQuality(TVRTCVideoQualty quality) {
    const int q = static_cast<int>(quality);
    // Only values 1 to 5 are stored; anything else leaves the current quality and the window
    // untouched.
    if (q < 1 || q > 5) {
        GF_Log("[TDesktopView.SelectQuality] quality " + std::to_string(q) + " ignored");
        return;
    }
    // This records what the host reports and does not send it back, unlike PickQuality.
    _videoQuality = quality;
    emit qualitySelected(q);
}

void TViewerSession::PickQuality(int index) {
    // Combo indexes 0 to 4 map to qualities 1 to 5, so index 2 selects quality 3, which is then
    // sent to the host.
    if (index < 0 || index > 4)
        return;
    _videoQuality = static_cast<TVRTCVideoQualty>(index + 1);
    GF_Log("[TDesktopView.scGPComboBox_connectionQualityChange] " +
           VideoQualityName(_videoQuality));
    _viewer->SendChangeVideoQuality(_videoQuality);
}

}  // namespace orvane
