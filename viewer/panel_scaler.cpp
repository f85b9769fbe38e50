#include "viewer/panel_scaler.h"

#include "viewer/picture_scale.h"

namespace orvane {

TScaledPicture ScaleForPanel(const QImage& source, const QRect& target, const QSize& panel,
                             std::vector<uint8_t>& work, QImage canvas) {
    TScaledPicture r;
    r.sourceKey = source.cacheKey();
    r.target = target;
    r.panel = panel;
    const QRect visible = target.intersected(QRect(QPoint(0, 0), panel));
    if (source.isNull() || visible.isEmpty() || source.depth() != 32)
        return r;
    // A canvas nobody else holds is filled again; otherwise a new one.
    QImage image = std::move(canvas);
    if (image.size() != visible.size() || image.format() != QImage::Format_RGB32 ||
        !image.isDetached())
        image = QImage(visible.size(), QImage::Format_RGB32);
    if (image.isNull())
        return r;
    const TConstPixels in{source.constBits(), source.width(), source.height(),
                          static_cast<int>(source.bytesPerLine())};
    const TPixels out{image.bits(), image.width(), image.height(),
                      static_cast<int>(image.bytesPerLine())};
    if (!ScalePicture(in, {target.left(), target.top(), target.width(), target.height()}, out,
                      visible.left(), visible.top(), work))
        return r;
    r.image = std::move(image);
    r.at = visible.topLeft();
    return r;
}

TPanelScaler::TPanelScaler(std::function<Request()> request, std::function<void()> done)
    : _request(std::move(request)), _done(std::move(done)), _thread([this] { Run(); }) {}

TPanelScaler::~TPanelScaler() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_one();
    _thread.join();
}

void TPanelScaler::Wake() {
    {
        std::lock_guard lock(_mutex);
        _pending = true;
    }
    _wake.notify_one();
}

bool TPanelScaler::Take(const QImage& source, const QRect& target, const QSize& panel,
                        TScaledPicture& out) const {
    std::lock_guard lock(_mutex);
    if (_result.image.isNull() || _result.sourceKey != source.cacheKey() ||
        _result.target != target || _result.panel != panel)
        return false;
    out = _result;  // shares the pixels
    return true;
}

void TPanelScaler::Run() {
    std::vector<uint8_t> work;
    QImage spare;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _pending || _stop; });
            if (_stop)
                return;
            _pending = false;
        }
        const Request r = _request();
        const bool scale =
            !r.source.isNull() && !r.target.isEmpty() && r.target.size() != r.source.size();
        bool current = false;
        {
            std::lock_guard lock(_mutex);
            current = _result.sourceKey == r.source.cacheKey() && _result.target == r.target &&
                      _result.panel == r.panel && !_result.image.isNull();
            if (!scale)
                _result = TScaledPicture();  // shown as it is: let the old result go
        }
        if (scale && !current) {
            // The previous result's canvas is reused once the panel has let go of it.
            TScaledPicture result =
                ScaleForPanel(r.source, r.target, r.panel, work, std::move(spare));
            std::lock_guard lock(_mutex);
            spare = std::move(_result.image);
            _result = std::move(result);
        }
        _done();
    }
}

}  // namespace orvane
