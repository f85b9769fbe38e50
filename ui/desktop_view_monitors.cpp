// The main window's view of the host's screen: monitor buttons, the
// resolution list and the connection-quality list.

#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>

#include "app/lang.h"
#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "ui/info_panel.h"

namespace orvane {

namespace {

// kMaxMonitors bounds the count accepted in OnMonitorsInfo, and kMaxResolutions caps the
// resolution list. kHandOverDelay is the wait used by both single-shot timers below.
constexpr int kMaxMonitors = 64;
constexpr std::size_t kMaxResolutions = 256;
constexpr auto kHandOverDelay = std::chrono::milliseconds(20);

}  // namespace

void TDesktopView::SetUpMonitorEvents() {
    // The viewer raises these on the session's threads: each is moved to the
    // main thread with a copy of its arguments.
    QPointer<TDesktopView> self(this);
    _viewer->OnReceiveMonitorsInfo = [self](int count, int active, int width, int height) {
        PostToMain([self, count, active, width, height] {
            if (self)
                self->OnMonitorsInfo(count, active, width, height);
        });
    };
    // The modes are captured by value, so the posted call keeps its own copy after the viewer's
    // vector is gone.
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
            // FormatResolution builds the same text for both resolution paths in this file, which
            // hand it to SelectResolution.
            const std::string size = FormatResolution(width, height);
            GF_Log("[TDesktopView.RTCViewerChangeMonitorResolution] " + size);
            self->_infoPanel->SelectResolution(size);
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
            // Private-mode events are dropped when the viewer reports that the mode is
            // unavailable.
            if (!self || !self->_viewer->PrivateModeAvailable())
                return;
            GF_Log(active ? "[RTCViewerPrivateModeEvent] ON" : "[RTCViewerPrivateModeEvent] OFF ");
            self->SetPrivateMode(active);
        });
    };
}

void TDesktopView::OnMonitorsInfo(int count, int active, int width, int height) {
    // Active is zero-based and must lie inside the count. For example, count 2 with active 2 is
    // refused, while count 2 with active 1 is taken.
    if (count < 1 || count > kMaxMonitors || active < 0 || active >= count) {
        GF_Log("[TDesktopView.RTCViewerReceiveMonitorsInfo] refused: " + std::to_string(active) +
                   " / " + std::to_string(count),
               true);
        return;
    }
    // The stored num_monitor later bounds the buttons accepted in ChangeMonitorWithButton.
    _viewer->HostPC().num_monitor = count;
    _viewer->SetActiveMonitor(active);
    GF_Log("[TDesktopView.RTCViewerReceiveMonitorsInfo] " + std::to_string(active) + " / " +
           std::to_string(count));
    // A zero or negative size leaves the selected resolution unchanged.
    if (width > 0 && height > 0)
        UpdateSelectedResolution(width, height);
    ActivateMultimonitorButtons(count, active);
}

void TDesktopView::ActivateMultimonitorButtons(int count, int active) {
    GF_Log("[TDesktopView.ActivateMultimonitorButtons] Active Monitor " + std::to_string(active) +
           " num monitor " + std::to_string(count));
    // MonitorButtonsFor may give fewer buttons than monitors (kMaxMonitorButtons). Its clamped
    // flag marks that case, which is only logged.
    const TMonitorButtons buttons = MonitorButtonsFor(count, active);
    if (buttons.clamped)
        GF_Log("[TDesktopView.ActivateMultimonitorButtons] only the first " +
               std::to_string(kMaxMonitorButtons) + " monitors get a button");
    _infoPanel->SetMonitors(buttons);
}

void TDesktopView::ChangeMonitorWithButton(int number) {
    GF_Log("[TDesktopView.ChangMonitorWithButton] - monitor selected " + std::to_string(number));
    // Buttons are numbered from 1 and monitors from 0, so button 2 asks for monitor 1. Numbers
    // outside 1..num_monitor are ignored.
    if (number >= 1 && number <= _viewer->HostPC().num_monitor)
        _viewer->RequestChangetActiveMonitor(number - 1);
}

void TDesktopView::OnMonitorResolutions(const std::vector<TVRTCScreenResolution>& modes) {
    const std::size_t before = modes.size();
    // ResolutionItems may drop entries that are not resolutions, and the result is then cut to
    // 256. For example, 300 valid modes keep 256 and log "44 of 300".
    _resolutions = ResolutionItems(modes);
    if (_resolutions.size() > kMaxResolutions)
        _resolutions.resize(kMaxResolutions);
    if (_resolutions.size() != before)
        GF_Log("[TDesktopView.RTCViewerReceiveMonitorResolution] " +
               std::to_string(before - std::min(before, _resolutions.size())) + " of " +
               std::to_string(before) + " entries are not resolutions or too many: left out");
    // Handed back a moment later, as the thread of the original does.
    GF_Log("[TTHUpdateResolutions.Execute] Start ");
    QPointer<TDesktopView> self(this);
    // The timer is bound to this, and the QPointer check guards the call. The panel is filled 20
    // ms later, not here.
    QTimer::singleShot(kHandOverDelay, this, [self] {
        if (self)
            self->UpdateResolutions();
        GF_Log("[TTHUpdateResolutions.Execute] End ");
    });
}

bool TDesktopView::UpdateResolutions() {
    try {
        GF_Log("[TDesktopView.UpdateResolutions] " + StatusText(_viewer->Status()) + " " +
               std::to_string(_resolutions.size()));
        // The list goes to the panel first. The monitor-info request that follows may answer
        // through OnMonitorsInfo, which selects a resolution in this list.
        _infoPanel->SetResolutions(_resolutions);
        _viewer->RequestInfoMonitor();
        // The list can only be picked from when it has entries.
        _infoPanel->SetResolutionsEnabled(!_resolutions.empty());
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.UpdateResolutions] EX1 ") + e.what(), true);
        return false;
    }
}

// This always returns true; the selection itself happens later on the timer.
bool TDesktopView::UpdateSelectedResolution(int width, int height) {
    // The list is rebuilt on this thread, so it is never half-filled here: the
    // selection is only handed back a moment later, after a rebuild in progress.
    QPointer<TDesktopView> self(this);
    QTimer::singleShot(kHandOverDelay, this, [self, width, height] {
        if (self)
            self->_infoPanel->SelectResolution(FormatResolution(width, height));
    });
    return true;
}

void TDesktopView::ResolutionPicked(int index) {
    // Picks are ignored while not connected and for indexes outside the stored list. The viewer is
    // sent the index as text together with that entry's caption.
    if (!_connected)
        return;
    if (index < 0 || index >= static_cast<int>(_resolutions.size()))
        return;
    GF_Log("[TDesktopView.scGPComboBox_ChangeResolutionsChange] ");
    _viewer->ChangeScreenResolution(
        {std::to_string(index), _resolutions[static_cast<std::size_t>(index)].caption});
    _viewer->setFocus();
}

void TDesktopView::FillQualityList() {
    IPeerPtr peer = _viewer->GetPeer();
    const std::string device = GV_Device.empty() ? _viewer->HostPC().device : GV_Device;
    // Without a peer, version 0 is passed to QualityListFor.
    const int64_t version = peer ? peer->GetValues().FullRemoteVersion : 0;
    const TQualityListRule rule =
        QualityListFor(peer != nullptr, device, version, static_cast<int>(_videoQuality));
    // Visibility and label are worked out on every call, but the items are added only once,
    // guarded by _qualityFilled.
    _qualityList->setVisible(rule.listShown);
    _speedType->setText(QString::fromStdString(rule.label.empty() ? "" : LF_TradStr(rule.label)));
    if (!rule.listShown || _qualityFilled)
        return;
    _qualityFilled = true;
    // While the flag is set, QualityPicked returns at once, so index changes caused by filling the
    // list are not sent to the host.
    _selectingQuality = true;
    const auto& captions = QualityCaptions();
    for (std::size_t i = 0; i < captions.size(); ++i)
        _qualityList->addItem(QString::fromStdString(LF_TradStr(captions[i])),
                              static_cast<int>(i + 1));
    auto* model = qobject_cast<QStandardItemModel*>(_qualityList->model());
    // Depending on the rule, the first and fifth entries are disabled. This goes through the
    // combo's item model.
    if (model && rule.firstDisabled)
        model->item(0)->setEnabled(false);
    if (model && rule.fifthDisabled)
        model->item(4)->setEnabled(false);
    _selectingQuality = false;
    // This brings the list in line with the quality held before it was filled.
    SelectQuality(_videoQuality);
}

void TDesktopView::SelectQuality(TVRTCVideoQualty quality) {
    const int q = static_cast<int>(quality);
    // Only qualities 1 to 5 are shown; other values are logged and left as they are.
    if (q < 1 || q > 5) {
        GF_Log("[TDesktopView.SelectQuality] quality " + std::to_string(q) + " ignored");
        return;
    }
    _videoQuality = quality;
    // A filled list is moved to item q-1 under the flag, so the change is not echoed back to the
    // host. Otherwise the label shows the caption for qualities 1 to 4; for example, 3 shows
    // caption 2, and 5 leaves the label unchanged.
    if (_qualityList->count() == 5) {
        _selectingQuality = true;
        _qualityList->setCurrentIndex(q - 1);
        _selectingQuality = false;
    } else if (q <= 4) {
        _speedType->setText(
            QString::fromStdString(LF_TradStr(QualityCaptions()[static_cast<std::size_t>(q - 1)])));
    }
}

void TDesktopView::QualityPicked(int index) {
    // Index 0 to 4 maps to quality 1 to 5. For example, picking index 2 sends quality 3 to the
    // host.
    if (_selectingQuality || index < 0 || index > 4)
        return;
    _videoQuality = static_cast<TVRTCVideoQualty>(index + 1);
    GF_Log("[TDesktopView.scGPComboBox_connectionQualityChange] " +
           VideoQualityName(_videoQuality));
    _viewer->SendChangeVideoQuality(_videoQuality);
    _viewer->setFocus();
}

}  // namespace orvane
