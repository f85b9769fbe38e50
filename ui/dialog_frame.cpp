/*
 * Builds the viewer's frameless dialogs. TStyledDialog stacks a TCaptionBar over a padded body
 * layout inside a 1-pixel margin, rejects when the caption's close button is clicked, centres
 * itself on its owner on each show, and clips itself to a rounded mask when a radius is set.
 * TCaptionBar moves the whole window while it is dragged with the left button. Free helpers
 * convert BGR colour values, centre a dialog, and make an icon theme findable.
 */
#include "ui/dialog_frame.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

// The low byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ColorFromBgr(unsigned bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TCaptionBar::TCaptionBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pan_title");
    setAutoFillBackground(true);
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    _title = new QLabel(this);
    _title->setObjectName("lbl_title");
    _title->setTextFormat(Qt::PlainText);
    QFont f = _title->font();
    f.setBold(true);
    _title->setFont(f);
    _close = new QToolButton(this);
    _close->setObjectName("btn_close");
    _close->setAutoRaise(true);
    _close->setText(QStringLiteral("\u2715"));
    _close->setFocusPolicy(Qt::NoFocus);
    row->addWidget(_title, 1);
    row->addWidget(_close);
    connect(_close, &QToolButton::clicked, this, &TCaptionBar::closeClicked);
    // The caption starts on the palette's highlight colour until a style calls SetAccent.
    SetAccent(palette().color(QPalette::Highlight));
}

void TCaptionBar::SetTitle(const QString& title) {
    // One line: a title with line breaks would push the buttons away.
    QString line = title;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    _title->setText(line);
}

QString TCaptionBar::Title() const {
    return _title->text();
}

void TCaptionBar::SetAccent(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    // Light backgrounds (lightness above 150 of 255) get black text, others white; ButtonText is
    // set too so the close button follows the label.
    const QColor text = color.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    setPalette(p);
}

void TCaptionBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    _dragging = true;
    // _grab is the cursor's offset from the window frame's top-left corner, so each move keeps
    // that same point under the cursor.
    _grab = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* e) {
    if (_dragging)
        window()->move(e->globalPosition().toPoint() - _grab);
}

void TCaptionBar::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends a drag.
    _dragging = false;
}

TStyledDialog::TStyledDialog(QWidget* owner, const QString& name)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), _owner(owner) {
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    _caption = new TCaptionBar(this);
    outer->addWidget(_caption);
    auto* content = new QWidget(this);
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(16, 14, 16, 14);
    _body->setSpacing(10);
    outer->addWidget(content, 1);
    connect(_caption, &TCaptionBar::closeClicked, this, &QDialog::reject);
}

void TStyledDialog::SetTopMost(bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void TStyledDialog::SetCornerRadius(int radius) {
    // When visible, re-runs the mask code with a null event, which resizeEvent takes as a request
    // to skip the base call.
    _radius = radius;
    if (isVisible())
        resizeEvent(nullptr);
}

void TStyledDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CentreOnOwner(this, _owner);
}

void TStyledDialog::resizeEvent(QResizeEvent* e) {
    if (e)
        QDialog::resizeEvent(e);
    // A radius of 0 or less returns before setMask, so a mask set earlier stays in place.
    if (_radius <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void EnsureIconTheme() {
    // The static flag limits the work to the first call, even when that call finds a theme.
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!QIcon::fromTheme(QStringLiteral("dialog-information")).isNull())
        return;
    QStringList paths = QIcon::themeSearchPaths();
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // Falls back to Adwaita when no theme is named, or when the named one still cannot supply the
    // icon after the search paths were extended.
    if (QIcon::themeName().isEmpty() ||
        QIcon::fromTheme(QStringLiteral("dialog-information")).isNull())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

void CentreOnOwner(QWidget* dialog, QWidget* owner) {
    // Prefers the owner's top-level window when it is visible, otherwise the primary screen's
    // available area; it does nothing when neither yields a non-empty area. The dialog's frame
    // size must already be known, which is why showEvent calls this after the base handler.
    if (!dialog)
        return;
    QRect area;
    if (owner && owner->window()->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty())
        return;
    QRect r = dialog->frameGeometry();
    r.moveCenter(area.center());
    dialog->move(r.topLeft());
}

}  // namespace orvane
