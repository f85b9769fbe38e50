// orvane-viewer: one process per remote session, started by the parent
// application with the session's options on its command line.

#include <QApplication>
#include <cstdlib>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/process.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "ui/qt_main_thread.h"
#include "ui/term_signals.h"

using namespace orvane;

int main(int argc, char** argv) {
    GF_LimitAllocatorArenas();
    GF_SetCommandLine(argc, argv);
    GF_SetGlobalvars();

    // Without any display the window system cannot start; the viewer still
    // serves its parent (and ends with code 0) on an invisible window.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        GF_Log("[Startup] no display (DISPLAY and WAYLAND_DISPLAY are not set): the window stays invisible",
               true);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication app(argc, argv);
    TQtMainThread mainThread;
    SetMainThread(&mainThread);

    GF_Log("[TDesktopView.FormCreate] HookLanguage " + GV_Language);
    GF_LoadLanguageIniFromFile(GV_Language, GV_LangPath);

    // Listens on the pipe and starts the 15 s wait for HELLO. Never destroyed:
    // every way out ends the process from inside it.
    auto* view = new TDesktopView();
    // Asked to end from outside (the parent stand-in's children get SIGTERM when it
    // dies): the usual close, so that the exit code is 0 and the database is closed.
    TTermSignals termSignals([view](const char* name) {
        GF_Log(std::string("[TDesktopView] ") + name + " received: closing the session", true);
        view->CloseConnectionAndApp(false, false, false, false, false, false, {});
    });

    app.exec();
    GF_HaltProcess();
}
