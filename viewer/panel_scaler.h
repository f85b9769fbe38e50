#pragma once
// The 2D panel's scaling thread: each new picture (or a new panel size, zoom
// or pan) is scaled once, off the GUI thread, into an image of exactly the
// part of the panel it covers; the panel then paints it pixel for pixel.
// Only the latest request counts: a picture that arrives while the previous
// one is being scaled replaces any request still waiting. Two canvases are
// used in turn, so the panel paints one while the other is written; a canvas
// made for an earlier picture of the same peer at the same place only gets
// the tiles that changed since.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "rtc/peer.h"
#include "viewer/picture_scale.h"

namespace orvane {

// Each run of changed tiles in a band of tiles (`tiles` as TPicture::ChangedSince
// fills them), as the picture pixels it covers, clipped to the picture.
template <class F>
void ForEachChangedRun(const std::vector<uint8_t>& tiles, const TPicture& picture, F&& run) {
    const int across = picture.TilesAcross(), down = picture.TilesDown();
    for (int ty = 0; ty < down; ++ty) {
        const uint8_t* band = tiles.data() + static_cast<std::size_t>(ty) * across;
        for (int tx = 0; tx < across;) {
            if (!band[tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < across && band[end])
                ++end;
            const int x = tx * TPicture::kTileWidth, y = ty * TPicture::kTileHeight;
            run(QRect(QPoint(x, y), QPoint(std::min(end * TPicture::kTileWidth, picture.width),
                                           std::min(y + TPicture::kTileHeight, picture.height)) -
                                        QPoint(1, 1)));
            tx = end;
        }
    }
}

struct TScaledPicture {
    QImage image;           // the visible part of the picture, at its shown size
    QPoint at;              // where it goes in the panel
    qint64 sourceKey = 0;   // QImage::cacheKey of the picture it was made from
    uint64_t sequence = 0;  // the peer's number of that picture, 0 when none
    QRect target;           // where the whole picture lies in the panel
    QSize panel;
    // Results are numbered; a partial one differs from the result numbered one
    // less only within `changed` (canvas pixels), so a copy of that one can be
    // brought up to date with just that part.
    uint64_t serial = 0;
    bool partial = false;
    QRegion changed;
};

// The visible part of `source` shown at `target` in a panel of `panel` size,
// drawn into `canvas` when it has the right size and nobody else holds it;
// a null image when nothing of it is visible.
TScaledPicture ScaleForPanel(const QImage& source, const QRect& target, const QSize& panel,
                             std::vector<uint8_t>& work, QImage canvas = QImage());

class TPanelScaler {
  public:
    // `request` (called on the scaling thread) gives the picture and where it
    // goes; `done` (scaling thread) tells that a result is ready, with the part
    // of the panel that changed (`all`: any of it may have), or that the request
    // needed no scaling (`all`); the panel then repaints.
    struct Request {
        QImage source;
        TPicturePtr picture;  // behind `source`, when known
        QRect target;
        QSize panel;
    };
    TPanelScaler(std::function<Request()> request,
                 std::function<void(const QRegion& changed, bool all)> done);
    ~TPanelScaler();
    TPanelScaler(const TPanelScaler&) = delete;
    TPanelScaler& operator=(const TPanelScaler&) = delete;

    // Any thread: something changed; scale again if the picture or its place did.
    void Wake();
    // The last result if it was made for this picture at this place.
    bool Take(const QImage& source, const QRect& target, const QSize& panel,
              TScaledPicture& out) const;

  private:
    void Run();
    // Brings `canvas` to the request's picture; false when it was made anew
    // (all changed), else `changed` is the part of the panel that changed.
    bool Update(TScaledPicture& canvas, const Request& r, std::vector<uint8_t>& work,
                QRegion& changed);

    std::function<Request()> _request;
    std::function<void(const QRegion&, bool)> _done;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _pending = false;
    bool _stop = false;
    TScaledPicture _result;  // what the panel paints
    TScaledPicture _canvas;  // the other canvas (scaling thread only)
    std::vector<uint8_t> _tiles;
    uint64_t _serial = 0;  // of the last result (scaling thread only)
    // The weights for the canvases' place, kept while it stays.
    TScalePlan _plan;
    QSize _planSource;
    QRect _planTarget, _planVisible;
    std::thread _thread;
};

}  // namespace orvane
