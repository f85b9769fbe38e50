// A stand-in for a file manager in end-to-end tests: a small window that
// starts a real drag of the files named on its command line as soon as the
// mouse is pressed on it (X drag and drop, as any desktop program does it).
// Usage: drag_source TITLE FILE...

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QLabel {
  public:
    explicit DragSource(QList<QUrl> urls) : _urls(std::move(urls)) {
        setText("drag me");
        setAlignment(Qt::AlignCenter);
        resize(160, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drop %s\n", done == Qt::CopyAction ? "accepted" : "ignored");
        std::fflush(stdout);
    }

  private:
    QList<QUrl> _urls;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: drag_source TITLE FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource w(urls);
    w.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    w.move(0, 0);
    w.show();
    return app.exec();
}
