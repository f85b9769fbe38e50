/*
 * Builds the viewer's message box and the functions that show it. StyleOf maps each kind to an
 * icon, an accent colour and button captions, and the constructor lays out the icon, the text, a
 * password field and the buttons, which end the box with kMessageResultYes or kMessageResultNo. An
 * optional auto-close runs a worker thread, started at first show, that posts done(No) to the main
 * thread once its deadline passes; done and the destructor stop and join it. RunModal blocks in
 * exec and frees the box itself, while ShowMessage returns a modeless box that deletes itself when
 * closed.
 */
#include "ui/message_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>

#include "app/lang.h"
#include "ui/form_language.h"
#include "ui/standard_dialogs.h"

namespace orvane {

namespace {

QString Tr(const std::string& text) {
    return QString::fromStdString(LF_TradStr(text));
}

// Per-kind look: a theme icon name with a standard-pixmap fallback, an accent colour in BGR order,
// and translation keys for the two buttons.
struct KindStyle {
    const char* themeIcon;
    QStyle::StandardPixmap fallback;
    unsigned bgr;  // 0: the palette's highlight colour
    const char* ok;
    const char* cancel;  // nullptr: no second button
};

// Confirmation and Input both take the Confirmation caption.
TStandardCaption StandardCaptionOf(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Warning:
            return TStandardCaption::Warning;
        case TMessageKind::Error:
            return TStandardCaption::Error;
        case TMessageKind::Information:
            return TStandardCaption::Information;
        default:
            return TStandardCaption::Confirmation;
    }
}

// Only Warning and Error fix an accent; every other kind leaves bgr at 0 so the constructor takes
// the palette's highlight. Unlisted values get the Information style.
KindStyle StyleOf(TMessageKind kind) {
    switch (kind) {
        case TMessageKind::Warning:
            return {"dialog-warning", QStyle::SP_MessageBoxWarning, 0x0FD5F0, "Ok", nullptr};
        case TMessageKind::Error:
            return {"dialog-error", QStyle::SP_MessageBoxCritical, 0x4040FF, "Close", nullptr};
        case TMessageKind::Confirmation:
            return {"dialog-question", QStyle::SP_MessageBoxQuestion, 0, "Yes", "No"};
        case TMessageKind::Input:
            return {"dialog-password", QStyle::SP_MessageBoxQuestion, 0, "Unlock", "Abort"};
        case TMessageKind::Information:
        default:
            return {"dialog-information", QStyle::SP_MessageBoxInformation, 0, "Ok", nullptr};
    }
}

// Tries the desktop theme's icon after EnsureIconTheme; when the theme has none, the widget
// style's standard icon for the kind is used.
QIcon IconFor(const KindStyle& s, const QWidget* w) {
    EnsureIconTheme();
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(s.themeIcon));
    if (icon.isNull())
        icon = w->style()->standardIcon(s.fallback, nullptr, w);
    return icon;
}

int RunModal(TMessageKind kind, QWidget* owner, const std::string& title, const std::string& text,
             const std::vector<std::string>& args, int autoCloseMs, bool topMost,
             std::string* input = nullptr) {
    // A QPointer because exec runs a nested event loop in which the owner may delete the box as
    // its child; the null check after exec catches that.
    QPointer<TMessageForm> box = new TMessageForm(owner, kind, title, text, args);
    box->SetAutoClose(autoCloseMs);
    box->SetTopMost(topMost);
    const int result = box->exec();
    if (!box)
        return kMessageResultNo;  // its owner went away meanwhile
    // The input is read only on Yes, and before the box is deleted.
    if (input && result == kMessageResultYes)
        *input = box->TakeInput();
    delete box;
    // Any result other than Yes, whatever its value, is reported as No.
    return result == kMessageResultYes ? kMessageResultYes : kMessageResultNo;
}

}  // namespace

TMessageForm::TMessageForm(QWidget* owner, TMessageKind kind, const std::string& title,
                           const std::string& text, const std::vector<std::string>& args)
    : TStyledDialog(owner, QStringLiteral("TMessageForm")), _kind(kind) {
    const KindStyle style = StyleOf(kind);
    // A bgr of 0 means the kind has no fixed accent.
    const QColor accent =
        style.bgr ? ColorFromBgr(style.bgr) : palette().color(QPalette::Highlight);
    Caption()->SetAccent(accent);
    // Without a title of its own a box takes its kind's standard caption.
    const QString caption = QString::fromStdString(
        title.empty() ? StandardCaption(StandardCaptionOf(kind)) : LF_TradStr(title, args));
    Caption()->SetTitle(caption);
    setWindowTitle(caption);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    MessageImage = new QLabel(this);
    MessageImage->setObjectName("MessageImage");
    MessageImage->setPixmap(IconFor(style, this).pixmap(48, 48));
    MessageImage->setAlignment(Qt::AlignTop);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName("MessageLabel");
    // Plain text: the translated message is shown as typed, never as markup.
    MessageLabel->setTextFormat(Qt::PlainText);
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MessageLabel->setMinimumWidth(300);
    MessageLabel->setMaximumWidth(520);
    MessageLabel->setText(QString::fromStdString(LF_TradStr(text, args)));
    row->addWidget(MessageImage);
    row->addWidget(MessageLabel, 1);
    Body()->addLayout(row);

    scEdit_Input = new QLineEdit(this);
    scEdit_Input->setObjectName("scEdit_Input");
    scEdit_Input->setEchoMode(QLineEdit::Password);
    // The password field exists for every kind but is shown only for Input.
    scEdit_Input->setVisible(kind == TMessageKind::Input);
    Body()->addWidget(scEdit_Input);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(Tr(style.ok), this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    // The second button is always created so btnAnnulla is never null; it is just hidden when the
    // kind has no second caption.
    btnAnnulla = new QPushButton(style.cancel ? Tr(style.cancel) : QString(), this);
    btnAnnulla->setObjectName("btnAnnulla");
    btnAnnulla->setVisible(style.cancel != nullptr);
    buttons->addWidget(OkButton);
    buttons->addWidget(btnAnnulla);
    Body()->addLayout(buttons);

    connect(OkButton, &QPushButton::clicked, this, [this] { done(kMessageResultYes); });
    connect(btnAnnulla, &QPushButton::clicked, this, [this] { done(kMessageResultNo); });
    // The window's own captions and hints from the language table; the caller's
    // title and text stay what they are.
    const QString message = MessageLabel->text();
    // The language table is applied to the whole form, so the title and message saved above are
    // put back afterwards.
    LF_LoadFormLanguage(this);
    setWindowTitle(caption);
    Caption()->SetTitle(caption);
    MessageLabel->setText(message);
    // Only the Input box moves focus to the field; the others keep the default OK button focused.
    if (kind == TMessageKind::Input)
        scEdit_Input->setFocus();
}

TMessageForm::~TMessageForm() {
    // Joins the closer thread before the mutex, condition variable and flag it uses are destroyed;
    // a joinable std::thread destroyed unjoined would call std::terminate.
    StopAutoClose();
}

std::string TMessageForm::TakeInput() {
    const std::string text = scEdit_Input->text().toStdString();
    // Clearing means a second call returns an empty string.
    scEdit_Input->clear();
    return text;
}

void TMessageForm::done(int result) {
    // The closer is stopped first so it cannot post another done after this one.
    StopAutoClose();
    TStyledDialog::done(result);
}

void TMessageForm::showEvent(QShowEvent* e) {
    TStyledDialog::showEvent(e);
    // The joinable check keeps a second show from starting a second thread; after done has joined
    // the closer, a box shown again starts a fresh one.
    if (_autoCloseMs > 0 && !_closer.joinable())
        StartAutoClose();
}

void TMessageForm::StartAutoClose() {
    // Reset so a restarted closer does not exit at once on the stop set by the previous
    // StopAutoClose.
    _closerStop = false;
    // The deadline is fixed at start: with _autoCloseMs 5000 shown at time t it is t + 5 s, and
    // with the 30 ms wakeups below the box ends at most about 30 ms after that.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(_autoCloseMs);
    _closer = std::thread([this, deadline] {
        std::unique_lock lock(_closerMutex);
        while (!_closerStop) {
            // Waiting with the mutex held lets StopAutoClose wake it early; a timeout or spurious
            // wakeup just runs the checks again.
            _closerWake.wait_for(lock, std::chrono::milliseconds(30));
            if (_closerStop)
                return;
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            // Ending the box is the main thread's work; a box freed before the
            // call runs drops it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // A box the operator already ended between the post and its delivery is left
                    // alone.
                    if (isVisible())
                        done(kMessageResultNo);
                },
                Qt::QueuedConnection);
            // One post is enough: the thread ends right after it.
            return;
        }
    });
}

void TMessageForm::StopAutoClose() {
    if (!_closer.joinable())
        return;
    {
        // The flag is set under the mutex so the waiting thread cannot check it and then start
        // waiting after the notify, missing it.
        std::lock_guard lock(_closerMutex);
        _closerStop = true;
    }
    _closerWake.notify_all();
    // The closer only posts to the main thread, and only the main thread stops
    // it (done, the destructor): it can always be waited for.
    _closer.join();
}

void MessageInformation(QWidget* owner, const std::string& title, const std::string& text,
                        const std::vector<std::string>& args, int autoCloseMs, bool topMost) {
    RunModal(TMessageKind::Information, owner, title, text, args, autoCloseMs, topMost);
}

void MessageWarning(QWidget* owner, const std::string& title, const std::string& text,
                    const std::vector<std::string>& args, int autoCloseMs, bool topMost) {
    RunModal(TMessageKind::Warning, owner, title, text, args, autoCloseMs, topMost);
}

void MessageError(QWidget* owner, const std::string& title, const std::string& text,
                  const std::vector<std::string>& args, int autoCloseMs, bool topMost) {
    RunModal(TMessageKind::Error, owner, title, text, args, autoCloseMs, topMost);
}

int MessageConfirmation(QWidget* owner, const std::string& title, const std::string& text,
                        const std::vector<std::string>& args, int autoCloseMs, bool topMost) {
    return RunModal(TMessageKind::Confirmation, owner, title, text, args, autoCloseMs, topMost);
}

std::string MessageInput(QWidget* owner, const std::string& title, const std::string& text,
                         const std::vector<std::string>& args, int autoCloseMs, bool topMost) {
    std::string input;
    // The result is not needed: input is filled only on Yes and stays empty otherwise.
    RunModal(TMessageKind::Input, owner, title, text, args, autoCloseMs, topMost, &input);
    return input;
}

QPointer<TMessageForm> ShowMessage(QWidget* owner, TMessageKind kind, const std::string& title,
                                   const std::string& text, const std::vector<std::string>& args,
                                   int autoCloseMs, bool topMost, std::function<void(int)> onDone) {
    auto* box = new TMessageForm(owner, kind, title, text, args);
    // With WA_DeleteOnClose the returned QPointer becomes null once the box ends.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->SetAutoClose(autoCloseMs);
    box->SetTopMost(topMost);
    if (onDone)
        QObject::connect(box, &QDialog::finished, box, [onDone](int r) { onDone(r); });
    box->show();
    return box;
}

}  // namespace orvane
