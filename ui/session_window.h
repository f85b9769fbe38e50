#pragma once
// What the session controller asks of its window: the operator's answers and
// the window's own life (shown, hidden, in front). The window implements it;
// the controller never touches a widget. Everything is called on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct TCredentials;

// The end-of-session note as the operator left it.
struct TSessionNoteAnswer {
    std::string note;
    bool ticketSolved = false;
    bool disableNote = false;
};

// The switch of direction the operator chose.
struct TRevertChoice {
    bool allowRemoteControl = false;
    bool allowFileSharing = false;
    bool shareClipboard = false;
    std::vector<std::string> monitors;
};

struct TGroupChoice {
    std::string id;
    std::string name;
};

enum class TNoticeKind { Information, Warning, Error, Confirmation };

class ISessionWindow {
  public:
    virtual ~ISessionWindow() = default;

    // Questions and notices. Titles and texts are language keys with @1... arguments.
    virtual bool Confirm(const std::string& title, const std::string& text,
                         const std::vector<std::string>& args = {}) = 0;
    virtual void Warn(const std::string& title, const std::string& text,
                      const std::vector<std::string>& args = {}) = 0;
    virtual void Inform(const std::string& title, const std::string& text,
                        const std::vector<std::string>& args = {}) = 0;
    // Shown without blocking the caller; `answered` (optional) gets the result later.
    virtual void Notify(TNoticeKind kind, const std::string& title, const std::string& text,
                        const std::vector<std::string>& args = {},
                        std::function<void(bool yes)> answered = {}) = 0;
    // Nothing when the note dialog was closed without a note; `disableNote` is called as soon as
    // the operator asks not to be asked again.
    virtual TSessionNoteAnswer AskSessionNote(const std::string& hostText,
                                              const std::string& sessionId, bool withTicket,
                                              std::function<void()> disableNote) = 0;
    virtual std::optional<TRevertChoice> AskRevertConnection() = 0;
    // The administrator's logon for an elevation; the caller wipes it once sent.
    virtual std::optional<TCredentials> AskAdministratorCredentials() = 0;
    // The address-book group dialog: `opened` is called once it exists, `refresh` when the
    // operator asks the parent again; ShowGroups fills it while it is open (false when none is).
    virtual std::optional<TGroupChoice> AskAddressBookGroup(std::function<void()> refresh,
                                                            std::function<void()> opened) = 0;
    virtual bool ShowGroups(const std::vector<TGroupChoice>& groups) = 0;
    virtual void TellTransferLimit(int64_t limit) = 0;
    virtual void ShowTransferWindow() = 0;
    virtual void SetBusy(bool busy) = 0;

    // The window itself.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual void BringToFront() = 0;
    virtual uint64_t WindowHandle() = 0;
    // The placement kept for the next session (with customize on).
    virtual void SaveGeometry() = 0;
};

}  // namespace orvane
