// The peer's picture store: the last frame received, the tiles each frame
// changed, and the pool of released picture buffers.

#include "rtc/peer.h"

#include <algorithm>
#include <cstring>

namespace orvane {

// Released picture buffers kept for the next frames. A buffer leaves the pool
// only to the writer, and comes back only when its last reader lets go, so
// the writer never fills bytes that someone still reads.
class TPeer::TPicturePool : public std::enable_shared_from_this<TPeer::TPicturePool> {
  public:
    std::shared_ptr<TPicture> Take(std::size_t bytes) {
        std::unique_ptr<TPicture> picture;
        {
            std::lock_guard lock(_mutex);
            _free.erase(std::remove_if(_free.begin(), _free.end(),
                                       [&](const std::unique_ptr<TPicture>& p) {
                                           // another size: the stream has changed size
                                           return p->capacity != bytes;
                                       }),
                        _free.end());
            // The most recent picture: the fewest tiles to write to bring it up to date.
            auto newest = std::max_element(
                _free.begin(), _free.end(),
                [](const std::unique_ptr<TPicture>& a, const std::unique_ptr<TPicture>& b) {
                    return a->sequence < b->sequence;
                });
            if (newest != _free.end()) {
                picture = std::move(*newest);
                _free.erase(newest);
            }
        }
        if (!picture) {
            picture = std::make_unique<TPicture>();
            picture->bytes.reset(new uint8_t[bytes]);
            picture->capacity = bytes;
        }
        std::weak_ptr<TPicturePool> home = weak_from_this();
        return std::shared_ptr<TPicture>(picture.release(), [home](TPicture* p) {
            if (auto pool = home.lock())
                pool->Give(std::unique_ptr<TPicture>(p));
            else
                delete p;
        });
    }

  private:
    // The writer's next buffer, the one shown, one held by a slow reader.
    static constexpr std::size_t kKeep = 3;

    void Give(std::unique_ptr<TPicture> picture) {
        std::lock_guard lock(_mutex);
        if (_free.size() < kKeep)
            _free.push_back(std::move(picture));
    }

    std::mutex _mutex;
    std::vector<std::unique_ptr<TPicture>> _free;
};

bool TPicture::ChangedSince(uint64_t since, std::vector<uint8_t>& tiles) const {
    if (since == 0 || since > sequence || sequence - since > changes.size())
        return false;
    const std::size_t count = static_cast<std::size_t>(TilesAcross()) * TilesDown();
    tiles.assign(count, 0);
    for (uint64_t k = 0; k < sequence - since; ++k) {
        const std::vector<uint8_t>& step = changes[static_cast<std::size_t>(k)];
        if (step.size() != count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            tiles[i] |= step[i];
    }
    return true;
}

bool TPeer::SetFrame(const uint8_t* pixels, int width, int height, int bpp, int srcStride) {
    _deltaBase = 0;  // the engine's next report of changes does not relate to this picture
    return Store(pixels, width, height, bpp, srcStride, nullptr, -1);
}

bool TPeer::SetFrameDelta(const uint8_t* pixels, int width, int height, int srcStride,
                          const int32_t* rects, int count) {
    // Called with FrameLock() held, as SetFrame.
    const bool missed = _deltaMissed.exchange(false);
    const bool related = !missed && count >= 0 && _picture && _deltaBase != 0 &&
                         _picture->sequence == _deltaBase && (count == 0 || rects);
    const bool stored = Store(pixels, width, height, 4, srcStride, rects, related ? count : -1);
    _deltaBase = stored ? _pictures : 0;
    return stored;
}

// With `count` >= 0 the tiles `rects` touch are taken as the changed ones;
// otherwise each tile is compared with the picture before.
bool TPeer::Store(const uint8_t* pixels, int width, int height, int bpp, int srcStride,
                  const int32_t* rects, int count) {
    if (!pixels || width <= 0 || height <= 0 || bpp <= 0)
        return false;
    // Whatever engine stands behind the interface, a picture from the host
    // never decides alone how much memory this process takes.
    if (width > kMaxPictureSide || height > kMaxPictureSide || bpp > 4)
        return false;
    const int64_t rowSize = static_cast<int64_t>(width) * bpp;
    if (srcStride == 0)
        srcStride = static_cast<int>(rowSize);
    if (srcStride < rowSize)
        return false;
    const int64_t needed = rowSize * height;
    // Called with FrameLock() held. The one copy of the frame path: into a
    // buffer no reader holds, published once it is full.
    if (!_pool)
        _pool = std::make_shared<TPicturePool>();
    std::shared_ptr<TPicture> picture = _pool->Take(static_cast<std::size_t>(needed));
    uint8_t* dst = picture->bytes.get();
    const TPicture* previous = _picture.get();
    const bool sameSize =
        previous && previous->width == width && previous->height == height && previous->bpp == bpp;
    // A reused buffer still holds an earlier picture of this size: only the
    // tiles that changed since then are written. The tiles that changed since
    // the previous picture are found on the way, by comparing with it.
    std::vector<uint8_t> stale;
    const bool reuse = sameSize && picture->width == width && picture->height == height &&
                       picture->bpp == bpp && previous->ChangedSince(picture->sequence, stale);
    picture->width = width;
    picture->height = height;
    picture->bpp = bpp;
    picture->stride = static_cast<int>(rowSize);
    picture->rotation = _rotation;
    picture->sequence = ++_pictures;
    picture->changes.clear();
    if (!sameSize) {
        if (srcStride == rowSize) {
            std::memcpy(dst, pixels, static_cast<size_t>(needed));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(dst + y * rowSize, pixels + static_cast<int64_t>(y) * srcStride,
                            static_cast<size_t>(rowSize));
        }
    } else {
        const int across = picture->TilesAcross();
        const int64_t tileBytes = static_cast<int64_t>(TPicture::kTileWidth) * bpp;
        const int down = picture->TilesDown();
        std::vector<uint8_t> changed(static_cast<std::size_t>(across) * down, 0);
        const bool compare = count < 0;
        // Rectangles are clipped to the picture; a report with more of them
        // than there are tiles is not one the engine makes: compared instead.
        if (!compare && count > across * down) {
            std::fill(changed.begin(), changed.end(), 1);
        } else if (!compare) {
            for (int k = 0; k < count; ++k) {
                const int32_t* r = rects + 4 * static_cast<std::size_t>(k);
                const int64_t x0 = std::max<int64_t>(r[0], 0), y0 = std::max<int64_t>(r[1], 0);
                const int64_t x1 = std::min<int64_t>(int64_t{r[0]} + r[2], width);
                const int64_t y1 = std::min<int64_t>(int64_t{r[1]} + r[3], height);
                if (x1 <= x0 || y1 <= y0)
                    continue;
                for (int64_t ty = y0 / TPicture::kTileHeight;
                     ty <= (y1 - 1) / TPicture::kTileHeight; ++ty)
                    for (int64_t tx = x0 / TPicture::kTileWidth;
                         tx <= (x1 - 1) / TPicture::kTileWidth; ++tx)
                        changed[static_cast<std::size_t>(ty * across + tx)] = 1;
            }
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = pixels + static_cast<int64_t>(y) * srcStride;
            const uint8_t* before = previous->Pixels() + y * rowSize;
            uint8_t* out = dst + y * rowSize;
            uint8_t* band = &changed[static_cast<std::size_t>(y / TPicture::kTileHeight) * across];
            const uint8_t* staleBand =
                reuse ? &stale[static_cast<std::size_t>(y / TPicture::kTileHeight) * across]
                      : nullptr;
            // Runs of tiles to write are copied together.
            int64_t runStart = -1;
            for (int t = 0; t <= across; ++t) {
                bool write = false;
                if (t < across) {
                    const int64_t at = t * tileBytes;
                    const int64_t length = std::min(tileBytes, rowSize - at);
                    if (compare && !band[t] &&
                        std::memcmp(src + at, before + at, static_cast<size_t>(length)) != 0)
                        band[t] = 1;
                    write = band[t] || !staleBand || staleBand[t];
                }
                if (write && runStart < 0) {
                    runStart = t * tileBytes;
                } else if (!write && runStart >= 0) {
                    const int64_t end = std::min(t * tileBytes, rowSize);
                    std::memcpy(out + runStart, src + runStart,
                                static_cast<size_t>(end - runStart));
                    runStart = -1;
                }
            }
        }
        picture->changes.reserve(TPicture::kChangesKept);
        picture->changes.push_back(std::move(changed));
        for (std::size_t k = 0; k < previous->changes.size() && k + 1 < TPicture::kChangesKept; ++k)
            picture->changes.push_back(previous->changes[k]);
    }
    _picture = std::move(picture);
    return true;
}

bool TPeer::CopyFrame(TFrameCopy& out) const {
    const TPicturePtr picture = GetPicture();
    if (!picture || picture->bpp != 4)
        return false;
    out.pixels.assign(picture->Pixels(), picture->Pixels() + picture->Length());
    out.width = picture->width;
    out.height = picture->height;
    return true;
}

bool TPeer::WithFrame(const std::function<void(const uint8_t*, int, int)>& read) const {
    const TPicturePtr picture = GetPicture();
    if (!picture || picture->bpp != 4 || !read)
        return false;
    read(picture->Pixels(), picture->width, picture->height);
    return true;
}

TPicturePtr TPeer::GetPicture() const {
    std::lock_guard lock(FrameLock());
    return _picture;
}

int TPeer::GetFrameWidth() const {
    const TPicturePtr picture = GetPicture();
    return picture ? picture->width : 0;
}
int TPeer::GetFrameHeight() const {
    const TPicturePtr picture = GetPicture();
    return picture ? picture->height : 0;
}
int64_t TPeer::GetFrameLength() const {
    const TPicturePtr picture = GetPicture();
    return picture ? picture->Length() : 0;
}

void TPeer::ClearFrame() {
    std::lock_guard lock(FrameLock());
    _picture.reset();
    _pool.reset();  // pictures still held elsewhere free themselves
}

}  // namespace orvane
