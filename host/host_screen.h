#pragma once
// The reference host's screen: monitors of given sizes, switching between
// them, privacy and quality state, and a generated test desktop that changes
// every frame and shows the last input event and the pointer.

#include <QImage>
#include <QPainter>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "session/win_viewer.h"

namespace orvane {

// The time stamp along a frame's bottom edge: 44 bits in 16-pixel blocks.
inline constexpr int kStampBits = 44;
inline constexpr int kStampBlock = 16;
void DrawStamp(QPainter& p, int height, int64_t ms);
// The stamp of a picture (blue, green, red, alpha rows), -1 when it is too small.
int64_t ReadStamp(const uint8_t* bgra, int width, int height);

class THostScreen : public IHostScreen {
  public:
    THostScreen(std::vector<std::pair<int, int>> monitorSizes, bool viewOnly, bool shareFiles,
                bool privateMode, bool allowResolution);

    std::vector<Monitor> Monitors() const override;
    int ActiveMonitor() const override { return _active; }
    bool SwitchMonitor(int index) override;
    bool ApplyDisplayMode(const std::string& id, const std::string& name, int monitor) override;
    bool AllowChangeResolution() const override { return _allowResolution; }
    void PrivacyScreen(bool on, const std::string& message, const std::string& title) override;
    bool PrivacyScreenOn() const override { return _privacy; }
    void ApplyQuality(TVRTCVideoQualty quality) override;
    void MonitorPower(bool on) override {
        if (OnApplied)
            OnApplied("monitorpower", on ? "on" : "off");
    }
    std::tuple<bool, bool, bool> Rights() const override;

    // Each change a viewer asked for and the screen made ("monitor", "resolution",
    // "privacy", "quality") with its value, for the host's event log.
    std::function<void(const std::string& what, const std::string& value)> OnApplied;

    // What the generated desktop shows.
    void SetLastEvent(const std::string& text);
    void SetPointer(int x, int y);
    // The next picture of the generated desktop (blue, green, red, alpha).
    QImage NextFrame();
    TVRTCVideoQualty Quality() const { return _quality; }
    // Draw the wall-clock time of each frame along its bottom edge (for latency measurement).
    void SetStamp(bool on) { _stamp = on; }
    // Show a moving colour field that changes everywhere every frame (a
    // video played full screen) under the text, instead of the still desktop.
    void SetVideoScene(bool on) { _video = on; }

  private:
    mutable std::mutex _mutex;
    std::vector<std::pair<int, int>> _sizes;
    std::atomic<int> _active{0};
    std::atomic<bool> _privacy{false};
    std::atomic<TVRTCVideoQualty> _quality{VQ_Medium};
    bool _viewOnly, _shareFiles, _privateMode, _allowResolution;
    std::string _lastEvent = "no input yet";
    std::string _privacyMessage;
    int _pointerX = 0, _pointerY = 0;
    uint64_t _frame = 0;
    bool _stamp = false;
    bool _video = false;
};

}  // namespace orvane
