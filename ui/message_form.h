#pragma once
// The one message box of the viewer: information, warning, error,
// confirmation and input, in the viewer's own frame. Title and text are
// translated with their "@1", "@2", ... arguments and shown as plain text.
// "Ok", "Yes", "Unlock" and "Close" end a box with 1; "No", "Abort", the
// caption's close button and Escape with 3. An auto-close interval ends an
// unanswered box with 3.

#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

enum class TMessageKind { Information, Warning, Error, Confirmation, Input };

inline constexpr int kMessageResultYes = 1;
inline constexpr int kMessageResultNo = 3;

class TMessageForm : public TStyledDialog {
    Q_OBJECT
  public:
    TMessageForm(QWidget* owner, TMessageKind kind, const std::string& title,
                 const std::string& text, const std::vector<std::string>& args = {});
    ~TMessageForm() override;

    TMessageKind Kind() const { return _kind; }
    // Milliseconds from showing until the box ends itself with 3; 0: never.
    void SetAutoClose(int milliseconds) { _autoCloseMs = milliseconds > 0 ? milliseconds : 0; }
    // The text typed into the input box; the field is emptied by reading it.
    std::string TakeInput();

    void done(int result) override;
    void reject() override { done(kMessageResultNo); }

    QLabel* MessageImage;
    QLabel* MessageLabel;
    QLineEdit* scEdit_Input;
    QPushButton* OkButton;
    QPushButton* btnAnnulla;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void StartAutoClose();
    void StopAutoClose();

    const TMessageKind _kind;
    int _autoCloseMs = 0;
    std::thread _closer;
    std::mutex _closerMutex;
    std::condition_variable _closerWake;
    bool _closerStop = false;
};

// Modal boxes. `autoCloseMs` above 0 ends an unanswered box after that long.
void MessageInformation(QWidget* owner, const std::string& title, const std::string& text,
                        const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                        bool topMost = false);
void MessageWarning(QWidget* owner, const std::string& title, const std::string& text,
                    const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                    bool topMost = false);
void MessageError(QWidget* owner, const std::string& title, const std::string& text,
                  const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                  bool topMost = false);
// 1 for "Yes", 3 otherwise.
int MessageConfirmation(QWidget* owner, const std::string& title, const std::string& text,
                        const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                        bool topMost = false);
// The entered text on "Unlock", otherwise empty.
std::string MessageInput(QWidget* owner, const std::string& title, const std::string& text,
                         const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                         bool topMost = false);

// A box that does not block the caller: shown at once, freed when it ends;
// `onDone` (optional) receives the result on the main thread.
QPointer<TMessageForm> ShowMessage(QWidget* owner, TMessageKind kind, const std::string& title,
                                   const std::string& text,
                                   const std::vector<std::string>& args = {}, int autoCloseMs = 0,
                                   bool topMost = false, std::function<void(int)> onDone = {});

}  // namespace orvane
