/*
 * Scales the remote picture for the 2D panel on a thread of its own. Wake sets a pending flag that
 * Run waits on; Run then fetches the newest request through the `request` callback, brings the
 * spare canvas up to date, and swaps it with `_result` under `_mutex`. The update is a full
 * rescale through ScaleForPanel, or only the changed tile runs through a cached TScalePlan. `done`
 * then reports the repainted region. The panel reads `_result` through Take, whose copy shares the
 * pixels, so the scaling thread writes a canvas in place only while no such copy remains. `_mutex`
 * guards `_pending`, `_stop` and `_result`; the plan, `_tiles` and `_serial` belong to the scaling
 * thread.
 */
#include "viewer/panel_scaler.h"

#include <cmath>

#include "viewer/picture_scale.h"

namespace orvane {

namespace {

TPixels CanvasPixels(QImage& image) {
    return TPixels{image.bits(), image.width(), image.height(),
                   static_cast<int>(image.bytesPerLine())};
}

}  // namespace

TScaledPicture ScaleForPanel(const QImage& source, const QRect& target, const QSize& panel,
                             std::vector<uint8_t>& work, QImage canvas) {
    TScaledPicture r;
    r.sourceKey = source.cacheKey();
    r.target = target;
    r.panel = panel;
    const QRect visible = target.intersected(QRect(QPoint(0, 0), panel));
    // Only 32-bit sources are scaled; an empty, invisible or other-depth source gives back the
    // result with a null image.
    if (source.isNull() || visible.isEmpty() || source.depth() != 32)
        return r;
    // A canvas nobody else holds is filled again; otherwise a new one.
    QImage image = std::move(canvas);
    // Writing into an image a Take copy still shares would alter the picture the panel is
    // painting, so such a canvas is replaced by a new one.
    if (image.size() != visible.size() || image.format() != QImage::Format_RGB32 ||
        !image.isDetached())
        image = QImage(visible.size(), QImage::Format_RGB32);
    if (image.isNull())
        return r;
    const TConstPixels in{source.constBits(), source.width(), source.height(),
                          static_cast<int>(source.bytesPerLine())};
    const TPixels out = CanvasPixels(image);
    // The visible origin makes ScalePicture fill only the shown part; e.g. a 2000-wide target at x
    // -300 in an 800-wide panel gives an 800-wide canvas for panel x 0 to 799.
    if (!ScalePicture(in, {target.left(), target.top(), target.width(), target.height()}, out,
                      visible.left(), visible.top(), work))
        return r;
    r.image = std::move(image);
    r.at = visible.topLeft();
    return r;
}

TPanelScaler::TPanelScaler(std::function<Request()> request,
                           std::function<void(const QRegion&, bool)> done)
    : _request(std::move(request)), _done(std::move(done)), _thread([this] { Run(); }) {}

// `_stop` is set under the lock so Run cannot miss it between its check and its wait; join waits
// out any scaling in progress, which may still call `done`.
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

bool TPanelScaler::Update(TScaledPicture& canvas, const Request& r, std::vector<uint8_t>& work,
                          QRegion& changed) {
    const QRect visible = r.target.intersected(QRect(QPoint(0, 0), r.panel));
    const TPicture* picture = r.picture.get();
    // Updating in place needs all of these: the peer's picture, a canvas only this thread holds,
    // the same place and size, a picture as large as the source, and ChangedSince filling `_tiles`
    // from the canvas's sequence.
    const bool incremental =
        picture && canvas.sequence != 0 && !canvas.image.isNull() && canvas.image.isDetached() &&
        canvas.target == r.target && canvas.panel == r.panel && canvas.at == visible.topLeft() &&
        canvas.image.size() == visible.size() && picture->width == r.source.width() &&
        picture->height == r.source.height() && picture->ChangedSince(canvas.sequence, _tiles);
    if (!incremental) {
        canvas = ScaleForPanel(r.source, r.target, r.panel, work, std::move(canvas.image));
        // Sequence 0 marks a canvas that no later update can build on.
        canvas.sequence = picture ? picture->sequence : 0;
        return false;
    }
    // The plan depends only on source size, target and visible area, so it survives new pictures
    // at the same place.
    if (_planSource != r.source.size() || _planTarget != r.target || _planVisible != visible) {
        _plan.Build(r.source.width(), r.source.height(),
                    {r.target.left(), r.target.top(), r.target.width(), r.target.height()},
                    visible.left(), visible.top(), visible.width(), visible.height());
        _planSource = r.source.size();
        _planTarget = r.target;
        _planVisible = visible;
    }
    // The shown area of each run of changed tiles in a band of tiles is scaled again. A shown
    // pixel takes source pixels up to one away from its own area: one pixel more each side.
    const double sx = static_cast<double>(r.target.width()) / r.source.width();
    const double sy = static_cast<double>(r.target.height()) / r.source.height();
    const TConstPixels in{r.source.constBits(), r.source.width(), r.source.height(),
                          static_cast<int>(r.source.bytesPerLine())};
    const TPixels out = CanvasPixels(canvas.image);
    changed = QRegion();
    ForEachChangedRun(_tiles, *picture, [&](const QRect& run) {
        // `right()` is inclusive, so `right()+2` is one past the end plus the margin; e.g. with sx
        // 0.5, a run 64..127 gives x0 63 and x1 129, and panel columns from floor(31.5)-1 = 30 to
        // ceil(64.5)+1 = 66, offset by the target.
        const int x0 = run.left() - 1, x1 = run.right() + 2;
        const int y0 = run.top() - 1, y1 = run.bottom() + 2;
        changed += QRect(QPoint(r.target.left() + static_cast<int>(std::floor(x0 * sx)) - 1,
                                r.target.top() + static_cast<int>(std::floor(y0 * sy)) - 1),
                         QPoint(r.target.left() + static_cast<int>(std::ceil(x1 * sx)) + 1,
                                r.target.top() + static_cast<int>(std::ceil(y1 * sy)) + 1))
                       .intersected(visible);
    });
    // Scaled once per shown pixel: the margins of neighbouring runs overlap, and
    // the region's rectangles do not.
    for (const QRect& shown : changed) {
        // The region is in panel coordinates; the canvas starts at the visible area's top-left.
        const QRect part = shown.translated(-visible.topLeft());
        ScaleWithPlan(in, _plan, out, {part.left(), part.top(), part.width(), part.height()}, work);
    }
    canvas.sourceKey = r.source.cacheKey();
    canvas.sequence = picture->sequence;
    return true;
}

void TPanelScaler::Run() {
    std::vector<uint8_t> work;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _pending || _stop; });
            if (_stop)
                return;
            _pending = false;
        }
        const Request r = _request();
        // A picture shown at its own size needs no scaling.
        const bool scale =
            !r.source.isNull() && !r.target.isEmpty() && r.target.size() != r.source.size();
        bool current = false;
        {
            std::lock_guard lock(_mutex);
            current = _result.sourceKey == r.source.cacheKey() && _result.target == r.target &&
                      _result.panel == r.panel && !_result.image.isNull();
            if (!scale) {
                _result = TScaledPicture();  // shown as it is: let the canvases go
                _canvas = TScaledPicture();
            }
        }
        // Both cases only ask for a full repaint.
        if (!scale || current) {
            _done(QRegion(), true);
            continue;
        }
        // The canvas the panel is not painting is brought up to date, then swapped in.
        QRegion changed;
        const bool partly = Update(_canvas, r, work, changed);
        // The canvas held the result before last: what changed since the last one
        // is within what was scaled again now.
        _canvas.serial = ++_serial;
        _canvas.partial = partly;
        // Canvas coordinates let a copy of the previous result be patched without knowing where it
        // sat in the panel.
        _canvas.changed = partly ? changed.translated(-_canvas.at) : QRegion();
        {
            std::lock_guard lock(_mutex);
            // After the swap `_canvas` is the image the panel may still hold through Take, so its
            // next update is in place only once that copy is gone.
            std::swap(_canvas, _result);
        }
        _done(changed, !partly);
    }
}

}  // namespace orvane
