#pragma once
// The frame every dialog of the viewer shares: no system border, a caption
// bar of its own (title, close button, drag to move), centred on its owner
// when shown, optionally with rounded corners.

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvane {

// Windows-style colour values (0x00BBGGRR) as the style tables give them.
QColor ColorFromBgr(unsigned bgr);

class TCaptionBar : public QWidget {
    Q_OBJECT
  public:
    explicit TCaptionBar(QWidget* parent);
    // Plain text, never rich text.
    void SetTitle(const QString& title);
    QString Title() const;
    void SetAccent(const QColor& color);
    QToolButton* CloseButton() const { return _close; }

  signals:
    void closeClicked();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QLabel* _title;
    QToolButton* _close;
    bool _dragging = false;
    QPoint _grab;
};

class TStyledDialog : public QDialog {
    Q_OBJECT
  public:
    // `name` is the object name: the language table's section for the dialog.
    TStyledDialog(QWidget* owner, const QString& name);

    TCaptionBar* Caption() const { return _caption; }
    QVBoxLayout* Body() const { return _body; }
    void SetTopMost(bool on);
    void SetCornerRadius(int radius);
    QWidget* Owner() const { return _owner; }

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QPointer<QWidget> _owner;
    TCaptionBar* _caption;
    QVBoxLayout* _body;
    int _radius = 0;
};

// Lets QIcon::fromTheme find the desktop's icon theme when the platform names
// none (a bare X server, the offscreen platform): the XDG icon folders and
// Adwaita. Does nothing once a theme answers. Main thread only.
void EnsureIconTheme();

// Places `dialog` at the centre of its owner's window, or of the screen.
void CentreOnOwner(QWidget* dialog, QWidget* owner);

}  // namespace orvane
