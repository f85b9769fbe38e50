#include "host/host_screen.h"

#include "host/host_scene_video.h"

#include <QFont>
#include <QPainter>

#include <chrono>

namespace orvane {

THostScreen::THostScreen(std::vector<std::pair<int, int>> monitorSizes, bool viewOnly,
                         bool shareFiles, bool privateMode, bool allowResolution)
    : _sizes(std::move(monitorSizes)),
      _viewOnly(viewOnly),
      _shareFiles(shareFiles),
      _privateMode(privateMode),
      _allowResolution(allowResolution) {
    if (_sizes.empty())
        _sizes = {{1280, 720}, {1024, 768}};
}

std::vector<IHostScreen::Monitor> THostScreen::Monitors() const {
    std::lock_guard lock(_mutex);
    std::vector<Monitor> out;
    for (const auto& [w, h] : _sizes) {
        Monitor m;
        m.width = w;
        m.height = h;
        // The current size first, then two smaller modes.
        const std::pair<int, int> modes[] = {
            {w, h}, {w * 3 / 4 / 2 * 2, h * 3 / 4 / 2 * 2}, {w / 2 / 2 * 2, h / 2 / 2 * 2}};
        for (int i = 0; i < 3; ++i)
            m.modes.push_back({std::to_string(i), std::to_string(modes[i].first) + "x" +
                                                      std::to_string(modes[i].second)});
        out.push_back(m);
    }
    return out;
}

bool THostScreen::SwitchMonitor(int index) {
    {
        std::lock_guard lock(_mutex);
        if (index < 0 || index >= static_cast<int>(_sizes.size()))
            return false;
        _active = index;
    }
    if (OnApplied)
        OnApplied("monitor", std::to_string(index));
    return true;
}

bool THostScreen::ApplyDisplayMode(const std::string&, const std::string& name, int monitor) {
    const auto x = name.find('x');
    if (x == std::string::npos)
        return false;
    const int w = std::atoi(name.substr(0, x).c_str()), h = std::atoi(name.substr(x + 1).c_str());
    {
        std::lock_guard lock(_mutex);
        if (w < 16 || h < 16 || w > 8192 || h > 8192 || monitor < 0 ||
            monitor >= static_cast<int>(_sizes.size()))
            return false;
        _sizes[monitor] = {w, h};
    }
    if (OnApplied)
        OnApplied("resolution", std::to_string(w) + "x" + std::to_string(h));
    return true;
}

void THostScreen::PrivacyScreen(bool on, const std::string& message, const std::string& title) {
    {
        std::lock_guard lock(_mutex);
        _privacy = on;
        _privacyMessage = on ? title + ": " + message : "";
    }
    if (OnApplied)
        OnApplied("privacy", on ? "1" : "0");
}

void THostScreen::ApplyQuality(TVRTCVideoQualty quality) {
    _quality = quality;
    if (OnApplied)
        OnApplied("quality", VideoQualityName(quality));
}

std::tuple<bool, bool, bool> THostScreen::Rights() const {
    return {_viewOnly, _shareFiles, _privateMode};
}

void THostScreen::SetLastEvent(const std::string& text) {
    std::lock_guard lock(_mutex);
    _lastEvent = text;
}

void THostScreen::SetPointer(int x, int y) {
    std::lock_guard lock(_mutex);
    _pointerX = x;
    _pointerY = y;
}

void DrawStamp(QPainter& p, int height, int64_t ms) {
    for (int bit = 0; bit < kStampBits; ++bit) {
        const bool one = (ms >> bit) & 1;
        p.fillRect(bit * kStampBlock, height - kStampBlock, kStampBlock, kStampBlock,
                   one ? Qt::white : Qt::black);
    }
}

int64_t ReadStamp(const uint8_t* bgra, int width, int height) {
    if (width < kStampBits * kStampBlock || height < kStampBlock)
        return -1;
    int64_t ms = 0;
    const int y = height - kStampBlock / 2;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const int x = bit * kStampBlock + kStampBlock / 2;
        const uint8_t green = bgra[(static_cast<size_t>(y) * width + x) * 4 + 1];
        if (green > 128)
            ms |= int64_t{1} << bit;
    }
    return ms;
}

QImage THostScreen::NextFrame() {
    std::lock_guard lock(_mutex);
    const auto [w, h] = _sizes[std::clamp<int>(_active, 0, static_cast<int>(_sizes.size()) - 1)];
    // Format_RGB32 is stored as blue, green, red, 0xFF bytes: the frame path's layout.
    QImage image(w, h, QImage::Format_RGB32);
    if (_video)
        PaintVideoScene(image, _frame);
    else
        image.fill(_active == 0 ? QColor(24, 64, 112) : QColor(96, 40, 72));
    QPainter p(&image);
    // A bar that moves every frame: the picture is never the same twice.
    const int bar = static_cast<int>((_frame * 8) % static_cast<uint64_t>(w));
    if (!_video)
        p.fillRect(bar, 0, 24, h, QColor(230, 230, 230));
    QFont font;
    font.setPixelSize(std::max(14, h / 30));
    p.setFont(font);
    p.setPen(Qt::white);
    const int line = font.pixelSize() + 8;
    p.drawText(20, line,
               QString("Orvane reference host - monitor %1 (%2x%3) - frame %4")
                   .arg(_active.load() + 1)
                   .arg(w)
                   .arg(h)
                   .arg(_frame));
    p.drawText(20, 2 * line, QString("pointer %1,%2").arg(_pointerX).arg(_pointerY));
    p.drawText(20, 3 * line, QString("last input: %1").arg(QString::fromStdString(_lastEvent)));
    if (_privacy)
        p.drawText(20, 4 * line,
                   QString("privacy screen on: %1").arg(QString::fromStdString(_privacyMessage)));
    // The pointer as a small cross.
    p.setPen(QPen(Qt::yellow, 3));
    p.drawLine(_pointerX - 10, _pointerY, _pointerX + 10, _pointerY);
    p.drawLine(_pointerX, _pointerY - 10, _pointerX, _pointerY + 10);
    if (_stamp) {
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        DrawStamp(p, h, ms);
    }
    p.end();
    ++_frame;
    return image;
}

}  // namespace orvane
