#include "viewer/opengl_panel.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWindow>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include "app/txtlog.h"
#include "viewer/diagnostics_overlay.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

namespace {

// What the OpenGL panel's window draws: one texture, one quad, fixed-function pipeline.
//
// With `scaler` (given on a software renderer, where sampling a texture is
// processor work too) a picture shown at another size is uploaded as the
// scaling thread's copy at the shown size and drawn pixel for pixel: a 4K
// picture in a 1280x720 window is then a 3.7 MB upload rather than 33 MB,
// and no texel is filtered on the GUI thread.
class TOpenGLSurface : public QOpenGLWindow {
  public:
    TOpenGLSurface(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler, QWidget* panel)
        : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate),
          _store(std::move(store)),
          _scaler(scaler),
          _panel(panel) {
        // Mouse, wheel, drops and the keyboard stay with the widgets around it.
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    // Where the window system still hands this window the mouse (X11 on a scaled screen
    // does), it goes on to the panel it covers, at the same place.
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
                if (_panel) {
                    QCoreApplication::sendEvent(_panel, e);
                    return true;
                }
                break;
            default:
                break;
        }
        return QOpenGLWindow::event(e);
    }
    ~TOpenGLSurface() override {
        if (!context())
            return;
        _store->LogOpenGL.WriteLog("[CleanupOpenGL] Cleaning up");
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
        _store->LogOpenGL.WriteLog("[InitOpenGL] Starting OpenGL initialization");
        for (GLuint* texture : {&_texture, &_scaledTexture}) {
            glGenTextures(1, texture);
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // The scaled copy goes into the window with one framebuffer copy rather than
        // as a textured quad: no texture coordinates, filtering or drawing state.
        const QOpenGLContext* c = context();
        if (_scaler && (c->format().version() >= qMakePair(3, 0) ||
                        c->hasExtension("GL_ARB_framebuffer_object")))
            context()->extraFunctions()->glGenFramebuffers(1, &_readFramebuffer);
        _store->LogOpenGL.WriteLog(viewer_lines::kOpenGLReady);
    }
    void paintGL() override {
        const QColor background = PanelBackground(*_store);
        glClearColor(background.redF(), background.greenF(), background.blueF(), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        TPicturePtr picture;
        const QImage image = _store->Image(picture);
        if (FollowDeviceRatio(*_store, devicePixelRatio()) && _scaler)
            _scaler->Wake();
        const ViewerStatus status = _store->Status();
        if (status != _loggedStatus) {
            _store->LogOpenGL.WriteLog("[SetStatus] " + std::to_string(_loggedStatus) + " -> " +
                                       std::to_string(status));
            _loggedStatus = status;
        }
        if (status != Connected || image.isNull()) {
            QPainter p(this);
            LogStatusScreen(status);
            DrawStatusText(p, QRect(QPoint(), size()), *_store);
            DrawDiagnosticsOverlay(p, *_store);
            return;
        }
        if (image.size() != _loggedSize) {
            _store->LogOpenGL.WriteLog(
                viewer_lines::kOpenGLPanelSize + std::to_string(_loggedSize.width()) + "x" +
                std::to_string(_loggedSize.height()) + " -> " + std::to_string(image.width()) +
                "x" + std::to_string(image.height()));
            _loggedSize = image.size();
        }
        // Laid out and drawn in device pixels: 1:1 is one host pixel on one device pixel,
        // and a fitted picture is scaled once, to the device size.
        const double ratio = _store->DeviceRatio();
        const QSize panel = DeviceSize(size(), ratio);
        const QRect area = _store->PictureTarget(image.size(), panel);
        // The scaling thread's copy when it is ready for this picture here; else the
        // picture itself (a new size, zoom or pan: the copy follows).
        TScaledPicture scaled;
        const bool smooth = _store->Smooth(image.size(), area);
        const bool scaledWanted = _scaler && area.size() != image.size() && smooth;
        const bool useScaled =
            scaledWanted && _scaler->Take(image, area, panel, scaled) && !scaled.image.isNull();
        if (scaledWanted && !useScaled)
            _scaler->Wake();
        if (useScaled)
            UploadScaled(scaled);
        else if (image.cacheKey() != _uploadedKey)
            Upload(image, picture.get());
        const QRect target = useScaled ? QRect(scaled.at, scaled.image.size()) : area;
        if (useScaled && _readFramebuffer)
            CopyScaled(target, scaled.image.size(), panel);
        else
            DrawQuad(useScaled, target, panel, smooth);
        _store->CountPaint();
        QPainter p(this);
        p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        DrawHostCursor(p, *_store, area, image.size());
        if (_store->Privacy())
            DrawPrivacyMark(p, area, image.size());
        DrawDiagnosticsOverlay(p, *_store);
    }

  private:
    // The status screen's lines, once for each status screen shown (not for
    // every repaint of the same one).
    void LogStatusScreen(ViewerStatus status) {
        TComponentLog& log = _store->LogOpenGL;
        const std::string text = _store->StatusText();
        const std::string under = _store->StatusUnderText();
        const std::string shown = std::to_string(status) + "|" + text + "|" + under;
        if (!log.IsOpen() || shown == _loggedScreen)
            return;
        _loggedScreen = shown;
        const TStatusScreenOptions o = _store->StatusScreen();
        // Colours as the Windows colour value (0x00BBGGRR) support knows from the other panel.
        const auto colour = [](const QColor& c) {
            return std::to_string(c.blue() << 16 | c.green() << 8 | c.red());
        };
        log.WriteLog("[Paint] Non connesso - Status=" + std::to_string(status) + ", Active=True");
        log.WriteLog("[RenderStatusMessage] START - Status=" + std::to_string(status));
        if (text.empty()) {
            log.WriteLog("[Paint] FStatusMessage vuoto - nessun testo da disegnare");
            return;
        }
        log.WriteLog("[Paint] Messaggio preparato: \"" + text +
                     "\", FontSize=" + std::to_string(o.pixelSize));
        log.WriteLog("[Paint] Sfondo disegnato - Color=" + colour(o.background) + ", Rect=0,0," +
                     std::to_string(width()) + "," + std::to_string(height()));
        log.WriteLog("[Paint] Disegno testo \"" + text + "\" - Font=" + o.fontFamily.toStdString() +
                     " Size=" + std::to_string(o.pixelSize) + " Color=" + colour(o.text));
        if (!under.empty())
            log.WriteLog((status == TryToReconnect ? "[Paint] Disegno attempt: "
                                                   : "[Paint] Disegno countdown: ") +
                         under);
    }

    // The scaled copy into `target` of the panel, in device pixels.
    void CopyScaled(const QRect& target, QSize size, QSize panel) {
        auto* f = context()->extraFunctions();
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, _readFramebuffer);
        f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  _scaledTexture, 0);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        // The texture's first row is the copy's top row; the framebuffer counts rows from
        // the bottom, so the copy is upside down in OpenGL's terms. For a window whose rows
        // are stored from the top, as a software renderer's are, that spares turning the
        // rows over (about 1 ms a 1280x720 copy less on llvmpipe).
        const int bottom = panel.height() - target.top() - target.height();
        f->glBlitFramebuffer(0, 0, size.width(), size.height(), target.left(),
                             bottom + target.height(), target.left() + target.width(), bottom,
                             GL_COLOR_BUFFER_BIT, target.size() == size ? GL_NEAREST : GL_LINEAR);
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    }

    // The picture, or the scaled copy, as one textured quad over `target`.
    void DrawQuad(bool scaledCopy, const QRect& target, QSize panel, bool smooth) {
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
        } else {
            const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2i(target.left(), target.top());
        glTexCoord2f(1, 0);
        glVertex2i(target.left() + target.width(), target.top());
        glTexCoord2f(1, 1);
        glVertex2i(target.left() + target.width(), target.top() + target.height());
        glTexCoord2f(0, 1);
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
            ForEachChangedRun(_tiles, *picture, [&](const QRect& run) { UploadPart(image, run); });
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
                if (!r.isEmpty())
                    UploadPart(image, r);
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
    QPointer<QWidget> _panel;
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
    // What the log last said: the status, the picture's size, the status screen.
    ViewerStatus _loggedStatus = Connecting;
    QSize _loggedSize{0, 0};
    std::string _loggedScreen;
};

// The OpenGL panel: a native OpenGL window inside the panel's widget. It draws
// straight into its own window, so nothing composes it into the main window's
// picture again (a QOpenGLWidget's texture is drawn once more by the window on
// every frame, which a software renderer pays for with a window-sized quad).
class TOpenGLPanel final : public QWidget, public IRenderPanel {
  public:
    TOpenGLPanel(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler, QWidget* parent)
        : QWidget(parent),
          _store(store),
          _surface(new TOpenGLSurface(std::move(store), scaler, this)) {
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

}  // namespace

bool OpenGLAvailable(bool* software) {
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

std::unique_ptr<IRenderPanel> CreateOpenGLPanel(std::shared_ptr<TFrameStore> store,
                                                TPanelScaler* scaler, QWidget* parent) {
    return std::make_unique<TOpenGLPanel>(std::move(store), scaler, parent);
}

}  // namespace orvane
