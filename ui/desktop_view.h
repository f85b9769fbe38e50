#pragma once
// The main window: the picture with the information panel, the side menus,
// the pop-outs and the zoom bar over it, and the status bar. It builds the
// widgets, shows what the session raises and hands the session the operator's
// intents; the session (TViewerSession) holds every rule and every component.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "ui/session_window.h"
#include "ui/viewer_session.h"

class QToolButton;

namespace orvane {

class TInfoPanel;
class TSideMenu;
class TPopOut;
class TZoomBar;
class TSessionStatusBar;
class TSystemKeyHook;
class TForm_GroupPromptForAddAB;
class TFileTrasferForm;
class TVRTCWinViewer;

class TDesktopView : public QWidget, public ISessionWindow {
    Q_OBJECT
  public:
    TDesktopView();
    ~TDesktopView() override;

    TViewerSession& Session() { return *_session; }
    // Runs a side-menu, pop-out or panel command by its control's name (also what the buttons
    // call).
    void RunCommand(const QString& objectName);
    // Whether RunCommand has a handler for this control's name.
    bool HandlesCommand(const QString& objectName) const;
    // The side menu for the host's kind of device.
    TSideMenu* SideMenu() const;

    // ISessionWindow.
    bool Confirm(const std::string& title, const std::string& text,
                 const std::vector<std::string>& args = {}) override;
    void Warn(const std::string& title, const std::string& text,
              const std::vector<std::string>& args = {}) override;
    void Inform(const std::string& title, const std::string& text,
                const std::vector<std::string>& args = {}) override;
    void Notify(TNoticeKind kind, const std::string& title, const std::string& text,
                const std::vector<std::string>& args = {},
                std::function<void(bool yes)> answered = {}) override;
    TSessionNoteAnswer AskSessionNote(const std::string& hostText, const std::string& sessionId,
                                      bool withTicket, std::function<void()> disableNote) override;
    std::optional<TRevertChoice> AskRevertConnection() override;
    std::optional<TCredentials> AskAdministratorCredentials() override;
    std::optional<TGroupChoice> AskAddressBookGroup(std::function<void()> refresh,
                                                    std::function<void()> opened) override;
    bool ShowGroups(const std::vector<TGroupChoice>& groups) override;
    void TellTransferLimit(int64_t limit) override;
    void ShowTransferWindow() override;
    void SetBusy(bool busy) override;
    void ShowWindow() override;
    void HideWindow() override;
    void BringToFront() override;
    uint64_t WindowHandle() override;
    void SaveGeometry() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // What the session raises, shown (desktop_view.cpp).
    void ConnectSession();
    void ShowTitle(const TSessionTitle& title);
    void ShowInfos(const TSessionInfos& infos);
    // Window placement: the default or, with customize on, the saved one.
    void CalculateFormDim();
    // The body over the picture (desktop_view_commands.cpp): side menus, pop-outs,
    // information panel, zoom bar, and the command table.
    void SetUpSessionControls(QWidget* body);
    void SetUpCommands();
    void PlaceOverlays();
    void CollapseMenu(bool collapse);
    void ToggleMenu();
    void HidePopOuts();
    void PopOutNextTo(const QString& objectName, TPopOut* pop, QWidget* other);
    void ShowZoomState();
    void FitOrOriginal(bool original);
    void ToggleFullScreen();
    void SetPrivateMode(bool on);
    void ShowMuted(bool muted);
    void AddTag();

    // One side-menu or pop-out command: what the window does with its own widgets, then
    // the session's intent.
    using TCommand = std::function<void(const QString& objectName)>;
    std::map<QString, TCommand> _commands;

    TVRTCWinViewer* _viewer = nullptr;
    std::unique_ptr<TViewerSession> _session;
    TSystemKeyHook* _keyHook = nullptr;
    QWidget* _body = nullptr;
    TSessionStatusBar* _statusBar = nullptr;
    TInfoPanel* _infoPanel = nullptr;
    TSideMenu* _menus[3] = {};
    TPopOut* _maintenance = nullptr;
    TPopOut* _monitorAdapt = nullptr;
    QToolButton* _fitButton = nullptr;
    QToolButton* _originalButton = nullptr;
    TZoomBar* _zoomBar = nullptr;
    QToolButton* _menuButton = nullptr;
    std::unique_ptr<TFileTrasferForm> _fileTransferForm;
    QPointer<TForm_GroupPromptForAddAB> _groupDialog;
    bool _collapsedMenu = true;
    bool _fullView = false;
    bool _switchingFullView = false;
    QRect _normalGeometry;
};

}  // namespace orvane
