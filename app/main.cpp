// orvane-viewer: one process per remote session, started by the parent
// application with the session's options on its command line.

#include <QApplication>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/process.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/qt_main_thread.h"

using namespace orvane;

int main(int argc, char** argv) {
    GF_SetCommandLine(argc, argv);
    GF_SetGlobalvars();

    QApplication app(argc, argv);
    TQtMainThread mainThread;
    SetMainThread(&mainThread);

    GF_Log("[TDesktopView.FormCreate] HookLanguage " + GV_Language);
    GF_LoadLanguageIniFromFile(GV_Language, GV_LangPath);

    // Without the parent's HELLO within 15 s there is no session to serve.
    TWatchdog startup(kStartupWatchdogTimeout, [] { return GV_HelloReceived.load(); }, [] {
        GF_Log("[TDesktopView] HELLO not received in time: exiting", true);
        GF_HaltProcess();
    });
    startup.Start();

    app.exec();
    GF_HaltProcess();
}
