#include "viewer/render_panels.h"

#include <GL/gl.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWindow>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>

#include "app/main_thread.h"
#include "app/txtlog.h"

namespace orvane {

TRenderingMode RenderingModeFromText(const std::string& text) {
    return text == "RenderOpenGL" ? rmOpenGL : rmDirect2D;
}

const char* RenderingModeName(TRenderingMode mode) {
    return mode == rmOpenGL ? "OpenGL" : "Direct2D";
}

QImage SharedPictureImage(TPicturePtr picture) {
    if (!picture || picture->bpp != 4 || picture->width <= 0 || picture->height <= 0 ||
        !picture->Pixels())
        return {};
    const uchar* bits = picture->Pixels();
    const int width = picture->width, height = picture->height, stride = picture->stride;
    // The image keeps the picture alive; const bits make any writer detach first.
    auto* hold = new TPicturePtr(std::move(picture));
    return QImage(
        bits, width, height, stride, QImage::Format_RGB32,
        [](void* p) { delete static_cast<TPicturePtr*>(p); }, hold);
}

void TFrameStore::SetImage(QImage image, TPicturePtr picture) {
    {
        std::lock_guard lock(_mutex);
        _image = std::move(image);
        _picture = std::move(picture);
    }
    ++_frames;
}
void TFrameStore::Clear() {
    std::lock_guard lock(_mutex);
    _image = QImage();
    _picture.reset();
}
QImage TFrameStore::Image() const {
    std::lock_guard lock(_mutex);
    return _image;  // shares the bytes; the writer replaces, never edits, an image
}
QImage TFrameStore::Image(TPicturePtr& picture) const {
    std::lock_guard lock(_mutex);
    picture = _picture;
    return _image;
}
void TFrameStore::SetStatus(ViewerStatus status, std::string text) {
    std::lock_guard lock(_mutex);
    _status = status;
    _statusText = std::move(text);
}
ViewerStatus TFrameStore::Status() const {
    std::lock_guard lock(_mutex);
    return _status;
}
std::string TFrameStore::StatusText() const {
    std::lock_guard lock(_mutex);
    return _statusText;
}
void TFrameStore::SetPrivacy(bool on) {
    std::lock_guard lock(_mutex);
    _privacy = on;
}
bool TFrameStore::Privacy() const {
    std::lock_guard lock(_mutex);
    return _privacy;
}

void TFrameStore::SetCursor(const TScreenInfoIcon& record) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(record.Img.data()),
                       static_cast<int>(record.Img.size()), "PNG");
    std::lock_guard lock(_mutex);
    _cursor = record;
    _cursorImage = image;
}
TScreenInfoIcon TFrameStore::Cursor() const {
    std::lock_guard lock(_mutex);
    return _cursor;
}
QImage TFrameStore::CursorImage() const {
    std::lock_guard lock(_mutex);
    return _cursorImage;
}

void DrawHostCursor(QPainter& p, const TFrameStore& store, const QRect& target, QSize picture) {
    if (!store.DrawHostCursor() || store.MouseMoving || picture.isEmpty())
        return;
    const TScreenInfoIcon c = store.Cursor();
    const QImage image = store.CursorImage();
    if (c.hidden || image.isNull())
        return;
    const double scale = static_cast<double>(target.width()) / picture.width();
    const QPointF at(target.left() + (c.Position.x() - c.HotSpot.x()) * scale,
                     target.top() + (c.Position.y() - c.HotSpot.y()) * scale);
    p.drawImage(QRectF(at, QSizeF(image.width() * scale, image.height() * scale)), image);
}

void TFrameStore::SetViewport(bool on, double zoom, int panX, int panY) {
    std::lock_guard lock(_mutex);
    _viewport = on;
    _viewportZoom = zoom > 0 ? zoom : 1.0;
    _panX = panX;
    _panY = panY;
}

bool TFrameStore::ViewportOn() const {
    std::lock_guard lock(_mutex);
    return _viewport;
}

QRect TFrameStore::PictureTarget(QSize picture, QSize panel) const {
    std::lock_guard lock(_mutex);
    if (!_viewport || picture.isEmpty())
        return FitRect(picture, panel);
    return QRect(-_panX, -_panY, std::max(1, qRound(picture.width() * _viewportZoom)),
                 std::max(1, qRound(picture.height() * _viewportZoom)));
}

QRect FitRect(QSize picture, QSize panel) {
    if (picture.isEmpty() || panel.isEmpty())
        return {};
    const QSize size = picture.scaled(panel, Qt::KeepAspectRatio);
    return QRect((panel.width() - size.width()) / 2, (panel.height() - size.height()) / 2,
                 size.width(), size.height());
}

namespace {

void DrawStatusText(QPainter& p, const QRect& area, const std::string& text) {
    QFont font = p.font();
    font.setPixelSize(30);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(area.adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromStdString(text));
}

// The privacy mark: an eye crossed out, in the picture's top-left corner,
// sized for a 1920-pixel-wide screen.
void DrawPrivacyMark(QPainter& p, const QRect& target, QSize picture) {
    const double scale =
        static_cast<double>(target.width()) / picture.width() * picture.width() / 1920.0;
    const double w = 30 * scale, h = 20 * scale;
    const QPointF o(target.left() + 10 * scale, target.top() + 10 * scale);
    QPainterPath eye;
    eye.moveTo(o.x(), o.y() + h / 2);
    eye.cubicTo(o.x() + w / 4, o.y() + h / 2 - 0.75 * h / 2, o.x() + 3 * w / 4,
                o.y() + h / 2 - 0.75 * h / 2, o.x() + w, o.y() + h / 2);
    eye.cubicTo(o.x() + 3 * w / 4, o.y() + h / 2 + 0.75 * h / 2, o.x() + w / 4,
                o.y() + h / 2 + 0.75 * h / 2, o.x(), o.y() + h / 2);
    const QColor red(244, 67, 12);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(red, 2 * scale));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    p.setBrush(red);
    p.drawEllipse(QPointF(o.x() + w / 2, o.y() + h / 2), 0.12 * w, 0.12 * w);
    p.drawLine(QPointF(o.x() + 0.1 * w, o.y() + 0.9 * h),
               QPointF(o.x() + 0.9 * w, o.y() + 0.1 * h));
}

// The 2D panel: QPainter from the store's image. A picture shown at another
// size is drawn from the scaling thread's copy of the visible part at the
// shown size, pixel for pixel; until that copy is ready (a new size, zoom
// or pan) the picture is scaled while painting.
class T2DPanel : public QWidget, public IRenderPanel {
  public:
    T2DPanel(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler, QWidget* parent)
        : QWidget(parent), _store(std::move(store)), _scaler(scaler) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName("RenderD2D");
        setMouseTracking(true);
    }
    QWidget* Widget() override { return this; }
    TRenderingMode Mode() const override { return rmDirect2D; }
    void Repaint(const QRegion& region) override {
        if (region.isEmpty())
            update();
        else
            update(region);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage image = _store->Image();
        if (_store->Status() == Connected && !image.isNull()) {
            const QRect target = _store->PictureTarget(image.size(), size());
            for (const QRect& r : QRegion(rect()).subtracted(QRegion(target)))
                p.fillRect(r, Qt::black);
            // Also for the cursor; pictures drawn pixel for pixel are not affected.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            TScaledPicture scaled;
            if (target.size() == image.size()) {
                p.drawImage(target.topLeft(), image);
            } else if (_scaler && _scaler->Take(image, target, size(), false, scaled)) {
                p.drawImage(scaled.at, scaled.image);
            } else {
                p.drawImage(target, image);
                if (_scaler)
                    _scaler->Wake();
            }
            ++_store->Painted;
            DrawHostCursor(p, *_store, target, image.size());
            if (_store->Privacy())
                DrawPrivacyMark(p, target, image.size());
            return;
        }
        p.fillRect(rect(), Qt::black);
        DrawStatusText(p, rect(), _store->StatusText());
    }

    void mouseMoveEvent(QMouseEvent*) override { _store->MouseMoved = true; }

  private:
    std::shared_ptr<TFrameStore> _store;
    TPanelScaler* _scaler;
};

// The OpenGL panel: one texture, one quad, fixed-function pipeline.
//
// With `scaler` (given on a software renderer, where sampling a texture is
// processor work too) a picture shown at another size is uploaded as the
// scaling thread's copy at the shown size and drawn pixel for pixel: a 4K
// picture in a 1280x720 window is then a 3.7 MB upload rather than 33 MB,
// and no texel is filtered on the GUI thread.
class TOpenGLSurface : public QOpenGLWindow {
  public:
    TOpenGLSurface(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler)
        : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), _store(std::move(store)), _scaler(scaler) {
        // Mouse, wheel, drops and the keyboard stay with the widgets around it.
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    ~TOpenGLSurface() override {
        if (!context())
            return;
        makeCurrent();
        if (_texture)
            glDeleteTextures(1, &_texture);
        if (_scaledTexture)
            glDeleteTextures(1, &_scaledTexture);
        if (_readFramebuffer)
            context()->extraFunctions()->glDeleteFramebuffers(1, &_readFramebuffer);
        doneCurrent();
    }

  protected:
    void initializeGL() override {
        for (GLuint* texture : {&_texture, &_scaledTexture}) {
            glGenTextures(1, texture);
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // The scaled copy is copied into the panel's framebuffer rather than drawn
        // as a textured quad: a software renderer then moves rows instead of running
        // a shader per pixel.
        const QOpenGLContext* c = context();
        if (_scaler && (c->format().version() >= qMakePair(3, 0) ||
                        c->hasExtension("GL_ARB_framebuffer_object")))
            context()->extraFunctions()->glGenFramebuffers(1, &_readFramebuffer);
    }
    void paintGL() override {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        TPicturePtr picture;
        const QImage image = _store->Image(picture);
        if (_store->Status() != Connected || image.isNull()) {
            QPainter p(this);
            DrawStatusText(p, QRect(QPoint(), size()), _store->StatusText());
            return;
        }
        const qreal ratio = devicePixelRatio();
        const QRect area = _store->PictureTarget(image.size(), size());  // widget pixels
        // The scaling thread's copy when it is ready for this picture here; else the
        // picture itself (a new size, zoom or pan: the copy follows).
        TScaledPicture scaled;
        const bool scaledWanted = _scaler && area.size() != image.size();
        const bool useScaled = scaledWanted && _scaler->Take(image, area, size(), true, scaled) &&
                               !scaled.image.isNull();
        if (scaledWanted && !useScaled)
            _scaler->Wake();
        if (useScaled)
            UploadScaled(scaled);
        else if (image.cacheKey() != _uploadedKey)
            Upload(image, picture.get());
        const QRect shown = useScaled ? QRect(scaled.at, scaled.image.size()) : area;
        const QRect target(QPoint(qRound(shown.left() * ratio), qRound(shown.top() * ratio)),
                           QSize(qRound(shown.width() * ratio), qRound(shown.height() * ratio)));
        const QSize panel = size() * ratio;
        if (useScaled && _readFramebuffer)
            CopyScaled(target, scaled.image.size(), panel);
        else
            DrawQuad(useScaled, target, panel);
        ++_store->Painted;
        QPainter p(this);
        DrawHostCursor(p, *_store, area, image.size());
        if (_store->Privacy())
            DrawPrivacyMark(p, area, image.size());
    }

  private:
    // The scaled copy (rows last first, as the framebuffer's) into `target` of the
    // panel, in device pixels.
    void CopyScaled(const QRect& target, QSize size, QSize panel) {
        auto* f = context()->extraFunctions();
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
        f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  _scaledTexture, 0);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        const int bottom = panel.height() - target.top() - target.height();
        f->glBlitFramebuffer(0, 0, size.width(), size.height(), target.left(), bottom,
                             target.left() + target.width(), bottom + target.height(),
                             GL_COLOR_BUFFER_BIT, target.size() == size ? GL_NEAREST : GL_LINEAR);
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    }

    // The picture, or the scaled copy (rows last first), as one textured quad over `target`.
    void DrawQuad(bool scaledCopy, const QRect& target, QSize panel) {
        glViewport(0, 0, panel.width(), panel.height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, panel.width(), panel.height(), 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBindTexture(GL_TEXTURE_2D, scaledCopy ? _scaledTexture : _texture);
        if (scaledCopy) {
            // Drawn pixel for pixel (no scaling between widget and device pixels), nearest
            // sampling gives the same picture and a software renderer copies instead of filtering.
            const GLint filter = target.size() == _scaledSize ? GL_NEAREST : GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        const float top = scaledCopy ? 1.0f : 0.0f, bottom = 1.0f - top;
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glTexCoord2f(0, top);
        glVertex2i(target.left(), target.top());
        glTexCoord2f(1, top);
        glVertex2i(target.left() + target.width(), target.top());
        glTexCoord2f(1, bottom);
        glVertex2i(target.left() + target.width(), target.top() + target.height());
        glTexCoord2f(0, bottom);
        glVertex2i(target.left(), target.top() + target.height());
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
    // Rows are blue, green, red, alpha bytes: uploaded as BGRA into a texture
    // that is only reallocated when the size changes; of a picture of the same
    // peer, only the tiles that changed since the last upload.
    void Upload(const QImage& image, const TPicture* picture) {
        if (BindSized(_texture, image.size(), _textureSize))
            _uploadedSequence = 0;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
        const bool partly = picture && _uploadedSequence != 0 && picture->width == image.width() &&
                            picture->height == image.height() &&
                            picture->ChangedSince(_uploadedSequence, _tiles);
        if (!partly) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_BGRA,
                            GL_UNSIGNED_BYTE, image.constBits());
        } else {
            const int across = picture->TilesAcross(), down = picture->TilesDown();
            for (int ty = 0; ty < down; ++ty)
                for (int tx = 0; tx < across;) {
                    if (!_tiles[static_cast<std::size_t>(ty) * across + tx]) {
                        ++tx;
                        continue;
                    }
                    int end = tx;
                    while (end < across && _tiles[static_cast<std::size_t>(ty) * across + end])
                        ++end;
                    const int x = tx * TPicture::kTileWidth, y = ty * TPicture::kTileHeight;
                    const int w = std::min(end * TPicture::kTileWidth, image.width()) - x;
                    const int h = std::min(y + TPicture::kTileHeight, image.height()) - y;
                    UploadPart(image, QRect(x, y, w, h));
                    tx = end;
                }
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        _uploadedKey = image.cacheKey();
        _uploadedSequence = picture ? picture->sequence : 0;
    }

    // The part `r` of the image's rows as stored, into the same place of the bound
    // texture (the row length is set by the caller; the skips are left set).
    static void UploadPart(const QImage& image, const QRect& r) {
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.left());
        glPixelStorei(GL_UNPACK_SKIP_ROWS, r.top());
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.left(), r.top(), r.width(), r.height(), GL_BGRA,
                        GL_UNSIGNED_BYTE, image.constBits());
    }

    // Binds `texture`, reallocated when `size` is not the `current` one; true when it was.
    static bool BindSized(GLuint texture, QSize size, QSize& current, GLint format = GL_RGB) {
        glBindTexture(GL_TEXTURE_2D, texture);
        if (size == current)
            return false;
        glTexImage2D(GL_TEXTURE_2D, 0, format, size.width(), size.height(), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        current = size;
        return true;
    }

    // The scaling thread's copy, into a texture reallocated only when the
    // shown size changes.
    // When the texture holds the result just before this one, only what changed since.
    void UploadScaled(const TScaledPicture& scaled) {
        const QImage& image = scaled.image;
        if (image.cacheKey() == _scaledKey)
            return;
        // Four bytes a pixel, as the framebuffer it is copied into (the pictures are
        // opaque: their fourth byte is 255).
        const bool resized = BindSized(_scaledTexture, image.size(), _scaledSize, GL_RGBA8);
        const bool partly =
            !resized && scaled.partial && _scaledSerial != 0 && scaled.serial == _scaledSerial + 1;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
        if (!partly) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_BGRA,
                            GL_UNSIGNED_BYTE, image.constBits());
        } else {
            for (const QRect& part : scaled.changed) {
                const QRect r = part.intersected(image.rect());
                if (r.isEmpty())
                    continue;
                // Rows are stored last first: the part's rows start this far from the bottom.
                UploadPart(image, QRect(r.left(), image.height() - r.top() - r.height(),
                                        r.width(), r.height()));
            }
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        _scaledKey = image.cacheKey();
        _scaledSerial = scaled.serial;
    }

    std::shared_ptr<TFrameStore> _store;
    TPanelScaler* _scaler;
    GLuint _texture = 0;
    GLuint _scaledTexture = 0;
    GLuint _readFramebuffer = 0;  // reads the scaled copy; 0 without framebuffer copies
    QSize _scaledSize;
    qint64 _scaledKey = 0;
    uint64_t _scaledSerial = 0;  // of the scaling thread's result in the texture
    uint64_t _uploadedSequence = 0;
    std::vector<uint8_t> _tiles;
    QSize _textureSize;
    qint64 _uploadedKey = 0;
};

// The OpenGL panel: a native OpenGL window inside the panel's widget. It draws
// straight into its own window, so nothing composes it into the main window's
// picture again (a QOpenGLWidget's texture is drawn once more by the window on
// every frame, which a software renderer pays for with a window-sized quad).
class TOpenGLPanel : public QWidget, public IRenderPanel {
  public:
    TOpenGLPanel(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler, QWidget* parent)
        : QWidget(parent), _store(store), _surface(new TOpenGLSurface(std::move(store), scaler)) {
        setObjectName("RenderOpenGL");
        setMouseTracking(true);
        _container = QWidget::createWindowContainer(_surface, this);
        _container->setAttribute(Qt::WA_TransparentForMouseEvents);
        _container->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* Widget() override { return this; }
    TRenderingMode Mode() const override { return rmOpenGL; }
    void Repaint(const QRegion&) override { _surface->update(); }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        _container->setGeometry(QRect(QPoint(), event->size()));
    }
    void showEvent(QShowEvent*) override {
        // Under every other window inside the main window: the overlays over the
        // picture (see StackAbovePicture) stay visible whichever was created last.
        _surface->lower();
    }
    void mouseMoveEvent(QMouseEvent*) override { _store->MouseMoved = true; }

  private:
    std::shared_ptr<TFrameStore> _store;
    TOpenGLSurface* _surface;  // owned by the container
    QWidget* _container = nullptr;
};

// Whether this session can give the OpenGL panel a context at all, and
// whether that context draws on the processor (Mesa's llvmpipe or softpipe,
// as under Xvfb or without a graphics driver).
bool OpenGLAvailable(bool* software = nullptr) {
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.create();
    const bool ok = surface.isValid() && context.makeCurrent(&surface);
    if (ok) {
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = renderer ? renderer : "";
        if (software)
            *software = name.find("llvmpipe") != std::string::npos ||
                        name.find("softpipe") != std::string::npos ||
                        name.find("Software") != std::string::npos;
        GF_Log("[CreateOGLPanel] renderer: " + name);
        context.doneCurrent();
    }
    return ok;
}

}  // namespace

TRenderPanelProxy::TRenderPanelProxy(QWidget* parent) : QWidget(parent) {
    setObjectName("RenderPanelProxy");
    _scaler = std::make_unique<TPanelScaler>(
        [this] {
            TPanelScaler::Request r;
            if (_store->Status() != Connected || !_shown)
                return r;
            r.source = _store->Image(r.picture);
            r.panel = QSize(_panelWidth, _panelHeight);
            r.target = _store->PictureTarget(r.source.size(), r.panel);
            r.bottomUp = _bottomUp;
            return r;
        },
        [this](const QRegion& changed, bool all) {
            // A picture change repaints what changed; anything else all of the panel.
            PostRepaint(changed, _invalidateAll.exchange(false) || all);
        });
    _panel = CreatePanel(rmDirect2D);
    // Frames per second: counted as they arrive, read once a second.
    connect(&_statsTimer, &QTimer::timeout, this, [this] { _fps = _store->TakeFrameCount(); });
    _statsTimer.start(1000);
    // The local mouse counts as moving for 350 ms after a move: meanwhile the
    // local pointer takes the host cursor's shape instead of the drawn one.
    connect(&_mouseTimer, &QTimer::timeout, this, [this] {
        const bool moving = _store->MouseMoved.exchange(false) && _store->Status() == Connected;
        if (moving == _store->MouseMoving)
            return;
        _store->MouseMoving = moving;
        if (_panel) {
            const bool hide = !moving && _store->DrawHostCursor();
            _panel->Widget()->setCursor(hide ? QCursor(Qt::BlankCursor)
                                             : CursorFromRecord(_store->Cursor()));
            _panel->Repaint(QRegion());
        }
    });
    _mouseTimer.start(350);
}

TRenderPanelProxy::~TRenderPanelProxy() {
    *_alive = false;
    _scaler.reset();  // its thread reads the store and the panel size
}

void StackAbovePicture(QWidget* overlay) {
    // A window of its own, beside the OpenGL panel's in the main window. It
    // still paints in the main window's picture (the 2D panel sees no change),
    // and a click on it activates the main window, whose keys go to the host.
    // Its parents and their other children stay without windows: those would
    // cover the panel's window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    overlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
    overlay->setAttribute(Qt::WA_NativeWindow);
}

bool PanelToPicture(QPoint pos, QSize picture, QSize panel, int& x, int& y) {
    return PanelToPicture(pos, picture, FitRect(picture, panel), x, y);
}

bool PanelToPicture(QPoint pos, QSize picture, const QRect& target, int& x, int& y) {
    if (target.width() <= 0 || target.height() <= 0)
        return false;
    const auto map = [](int p, int origin, int span, int size) {
        const int v = static_cast<int>(static_cast<int64_t>(p - origin) * size / span);
        return std::clamp(v, 0, size - 1);
    };
    x = map(pos.x(), target.x(), target.width(), picture.width());
    y = map(pos.y(), target.y(), target.height(), picture.height());
    return true;
}

bool TRenderPanelProxy::PictureAt(QPoint pos, int& x, int& y) const {
    const QImage image = _store->Image();
    return !image.isNull() && _panel &&
           PanelToPicture(pos, image.size(), _store->PictureTarget(image.size(), _panel->Widget()->size()),
                          x, y);
}

std::vector<std::string> DroppedLocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

bool TRenderPanelProxy::DragEvent(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    int x = 0, y = 0;
    const bool onPicture = PictureAt(drop->position().toPoint(), x, y);
    if (!OnFilesDropped || !onPicture || DroppedLocalFiles(drop->mimeData()).empty()) {
        drop->ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        drop->acceptProposedAction();
        OnFilesDropped(DroppedLocalFiles(drop->mimeData()), x, y);
        return true;
    }
    drop->acceptProposedAction();
    if (OnMouse) {
        TPanelMouse m;
        m.kind = TPanelMouse::Move;
        m.x = x;
        m.y = y;
        OnMouse(m);
    }
    return true;
}

bool TRenderPanelProxy::eventFilter(QObject* watched, QEvent* event) {
    if (!_panel || watched != _panel->Widget()) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        if (_store->Status() != Connected) {
            event->ignore();
            return true;
        }
        return DragEvent(event);
    }
    if (!OnMouse || _store->Status() != Connected)
        return QWidget::eventFilter(watched, event);
    TPanelMouse m;
    QPoint pos;
    switch (event->type()) {
        case QEvent::MouseMove:
            m.kind = TPanelMouse::Move;
            break;
        case QEvent::MouseButtonPress:
            m.kind = TPanelMouse::Down;
            break;
        case QEvent::MouseButtonRelease:
            m.kind = TPanelMouse::Up;
            break;
        case QEvent::MouseButtonDblClick:
            m.kind = TPanelMouse::DoubleClick;
            break;
        case QEvent::Wheel:
            m.kind = TPanelMouse::Wheel;
            break;
        default:
            return QWidget::eventFilter(watched, event);
    }
    if (m.kind == TPanelMouse::Wheel) {
        const auto* w = static_cast<QWheelEvent*>(event);
        pos = w->position().toPoint();
        m.delta = w->angleDelta().y();
    } else {
        const auto* me = static_cast<QMouseEvent*>(event);
        pos = me->position().toPoint();
        const Qt::MouseButton b = me->button();
        if (m.kind != TPanelMouse::Move) {
            if (b == Qt::LeftButton)
                m.button = TMouseButton::Left;
            else if (b == Qt::RightButton)
                m.button = TMouseButton::Right;
            else if (b == Qt::MiddleButton)
                m.button = TMouseButton::Middle;
            else
                return QWidget::eventFilter(watched, event);  // side buttons are not sent
        }
    }
    if (!PictureAt(pos, m.x, m.y)) return QWidget::eventFilter(watched, event);
    OnMouse(m);
    return QWidget::eventFilter(watched, event);  // the panel still sees it (local pointer shape)
}

std::unique_ptr<IRenderPanel> TRenderPanelProxy::CreatePanel(TRenderingMode mode) {
    std::unique_ptr<IRenderPanel> panel;
    if (mode == rmOpenGL) {
        GF_Log("[CreateOGLPanel] Creating OpenGL panel");
        panel = std::make_unique<TOpenGLPanel>(_store, _softwareOpenGL ? _scaler.get() : nullptr,
                                               this);
        GF_Log("[CreateOGLPanel] OpenGL panel created successfully");
    } else {
        GF_Log("[CreateD2DPanel] Creating Direct2D panel");
        panel = std::make_unique<T2DPanel>(_store, _scaler.get(), this);
        GF_Log("[CreateD2DPanel] Direct2D panel created successfully");
    }
    panel->Widget()->setGeometry(rect());
    _panelWidth = width();
    _panelHeight = height();
    _scaling = mode != rmOpenGL || _softwareOpenGL;
    _bottomUp = mode == rmOpenGL;
    panel->Widget()->installEventFilter(this);
    panel->Widget()->setAcceptDrops(true);
    panel->Widget()->show();
    return panel;
}

void TRenderPanelProxy::SwitchRenderMode(TRenderingMode mode) {
    if (mode == _mode && _panel) {
        GF_Log(std::string("[SwitchRenderMode] Already in ") + RenderingModeName(mode) + " mode");
        return;
    }
    GF_Log(std::string("[SwitchRenderMode] Switching from ") + RenderingModeName(_mode) + " to " +
           RenderingModeName(mode));
    std::lock_guard lock(_switchLock);
    GF_Log(std::string("[DestroyCurrentPanel] Destroying ") +
           (_mode == rmOpenGL ? "OpenGL" : "D2D") + " panel");
    _panel.reset();
    if (mode == rmOpenGL && !OpenGLAvailable(&_softwareOpenGL)) {
        GF_Log("[SwitchRenderMode] ERROR creating OpenGL panel: no OpenGL context can be created",
               true);
        GF_Log("[SwitchRenderMode] Fallback to Direct2D");
        _mode = rmDirect2D;
        _panel = CreatePanel(rmDirect2D);
        GF_Log("[SwitchRenderMode] Fallback successful");
        return;
    }
    _mode = mode;
    _panel = CreatePanel(mode);
    _panel->Repaint(QRegion());
    GF_Log("[SwitchRenderMode] Switch completed successfully");
}

void TRenderPanelProxy::SafeInvalidate() {
    _invalidateAll = true;
    PictureChanged();
}

void TRenderPanelProxy::PictureChanged() {
    // A new picture is scaled first; the scaling thread then asks for the repaint.
    if (_scaling && _scaler)
        _scaler->Wake();
    else
        PostRepaint();
}

void TRenderPanelProxy::PostRepaint(const QRegion& region, bool all) {
    if (!all && region.isEmpty())
        return;
    {
        std::lock_guard lock(_repaintMutex);
        if (all)
            _repaintAll = true;
        else
            _repaintRegion += region;
    }
    if (_repaintPosted.exchange(true))
        return;
    std::weak_ptr<bool> alive = _alive;
    auto repaint = [this, alive] {
        if (auto a = alive.lock(); a && *a) {
            _repaintPosted = false;
            QRegion region;
            bool all = false;
            {
                std::lock_guard lock(_repaintMutex);
                std::swap(region, _repaintRegion);
                std::swap(all, _repaintAll);
            }
            if (!_panel)
                return;
            _panel->Repaint(all ? QRegion() : region);
        }
    };
    IMainThread* main = MainThread();
    if (!main || main->isMainThread())
        repaint();
    else
        main->post(repaint);
}

void TRenderPanelProxy::resizeEvent(QResizeEvent* event) {
    _panelWidth = event->size().width();
    _panelHeight = event->size().height();
    if (_panel)
        _panel->Widget()->setGeometry(QRect(QPoint(0, 0), event->size()));
    SafeInvalidate();
}

void TRenderPanelProxy::showEvent(QShowEvent*) {
    _shown = true;
    SafeInvalidate();
}

void TRenderPanelProxy::hideEvent(QHideEvent*) {
    _shown = false;
}

void TRenderPanelProxy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

}  // namespace orvane
