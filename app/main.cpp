// orvane-viewer: one process per remote session, started by the parent
// application with the session's options on its command line.

#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "app/app_log_lines.h"
#include "app/cmdline.h"
#include "app/lang.h"
#include "app/process.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "app/window_system.h"
#include "ui/desktop_view.h"
#include "ui/qt_main_thread.h"
#include "ui/standard_dialogs.h"
#include "ui/term_signals.h"

using namespace orvane;

int main(int argc, char** argv) {
    GF_LimitAllocatorArenas();
    GF_SetCommandLine(argc, argv);
    GF_SetGlobalvars();

    // The session's own window system; without any display the viewer still
    // serves its parent (and ends with code 0) on an invisible window.
    const TWindowSystemChoice windowSystem =
        GF_ChooseWindowSystem(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                              std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"));
    GF_Log(windowSystem.log, windowSystem.error);
    if (!windowSystem.platform.empty())
        setenv("QT_QPA_PLATFORM", windowSystem.platform.c_str(), 1);

    QApplication app(argc, argv);
    if (QGuiApplication::platformName().startsWith("wayland"))
        // What Wayland keeps from its clients, said once: each feature logs its own fallback too.
        GF_Log(
            "[Startup] on Wayland: the compositor places the windows, the local Caps Lock is not "
            "set from the host's, and the pointer is known only over the viewer's windows",
            true);
    GF_Log("[Startup] window system " + QGuiApplication::platformName().toStdString());
    // The desktop entry's name: Wayland compositors match the window to it (its
    // name and icon) through the application id.
    QGuiApplication::setDesktopFileName("com.orvane.RemoteViewer");
    QGuiApplication::setWindowIcon(QIcon::fromTheme("com.orvane.RemoteViewer"));
    TQtMainThread mainThread;
    SetMainThread(&mainThread);

    GF_Log(app_lines::kLanguage + GV_Language);
    GF_LoadLanguageIniFromFile(GV_Language, GV_LangPath);
    LF_TranslateStandardDialogs();

    // Listens on the pipe and starts the 15 s wait for HELLO. Never destroyed:
    // every way out ends the process from inside it.
    auto* view = new TDesktopView();
    // Asked to end from outside (the parent stand-in's children get SIGTERM when it
    // dies): the usual close, so that the exit code is 0 and the database is closed.
    TTermSignals termSignals([view](const char* name) {
        GF_Log(std::string("[TDesktopView] ") + name + app_lines::kClosingOnSignal, true);
        view->Session().CloseWithoutQuestions();
    });

    app.exec();
    GF_HaltProcess();
}
