// orvane-host: the reference host. Plays the host's side of a session so
// that the viewer can be run, shown and tested end to end.
//
//   orvane-host [options]
//
// Peer messages go out on standard output and come in on standard input, one
// JSON object per line; orvane-parent --host relays them to the viewer.

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "host/host_app.h"
#include "rtc/kest_library.h"

using namespace orvane;

int main(int argc, char** argv) {
    // Qt takes "--display" for itself and removes it: read it first.
    std::string display;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Both '--display X' and '--display=X' are accepted, and a later one wins.
        if ((a == "--display" || a == "-display") && i + 1 < argc)
            display = argv[i + 1];
        else if (a.rfind("--display=", 0) == 0)
            display = a.substr(10);
    }
    // No window is ever shown: the generated desktop is drawn offscreen. On an
    // X display Qt runs on that display, whose clipboard the host shares.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        // An X display means the xcb platform on it, with DISPLAY set to match; without one, Qt
        // draws offscreen. A QT_QPA_PLATFORM that is already set leaves both variables as they
        // are.
        setenv("QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb", 1);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
    }
    // Built only after the environment is set, because the platform is chosen when the application
    // is created.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvane-host");

    QCommandLineParser parser;
    parser.setApplicationDescription("The reference host of Orvane Remote.");
    parser.addHelpOption();
    // An option that takes a value names that value after its description; a fourth entry, where
    // there is one, is the default.
    parser.addOptions({
        {"id", "This host's id (the 'from' of its peer messages).", "id", "host1"},
        {"viewer-id", "The viewer's id (the label suffix of the host's channels).", "id", "viewer"},
        {"device", "Device kind.", "kind", kDevicePC},
        {"version", "Full version number.", "number", QString::number(kNewestHostVersion)},
        {"json-version", "JSON version (0: none).", "number", "1"},
        {"monitors", "Monitor sizes, e.g. 1280x720,1024x768.", "list", "1280x720,1024x768"},
        {"rights", "Rights: any of viewonly, files, private, resolution.", "list",
         "files,private,resolution"},
        {"display", "An X display to capture and to inject input into.", "display"},
        {"events", "Write received input events here (JSON lines).", "file"},
        {"engine", "The folder of libOrvaneKEST.so.", "folder"},
        {"log", "A folder for the component logs.", "folder"},
        {"fps", "Frames per second.", "number", "15"},
        {"scene",
         "What the generated desktop shows: 'desktop' (still, a moving bar) or 'video' "
         "(changes everywhere every frame).",
         "desktop|video", "desktop"},
        {"stamp", "Draw the wall-clock time along each frame's bottom edge (latency measurement)."},
        {"files", "Serve, list and receive files only inside this folder.", "folder"},
        {"drop-folder", "Dropped files go here (relative to --files; default: its root).",
         "folder"},
        {"drop-answer-again-ms", "Test aid: answer each drop a second time after this many ms.",
         "ms"},
        {"clipboard", "The host's clipboard text at the start, sent to the viewer once connected.",
         "text"},
        {"clipboard-file", "As --clipboard, the text read from this file.", "file"},
        {"clipboard-out", "Write the clipboard's text to this file whenever it changes.", "file"},
        {"print", "A PDF announced to the viewer and served once connected, as if printed here.",
         "file"},
        {"print-corrupt-chunk", "Test aid: damage this chunk of the --print document.", "number"},
        {"audio", "Send system sound: 'tone' (440 Hz) or a 16-bit PCM WAV file, looped.",
         "tone|file"},
        {"oversized-frame",
         "Test aid: once connected, send frames of this size (e.g. 8200x64) first.", "WxH"},
        {"rotation", "Test aid: frames go out marked to be turned 0, 90, 180 or 270 degrees.",
         "degrees"},
        {"hostile",
         "Test aid: attack the viewer once connected: the attacks of host/hostile_session.h, "
         "or one file-transfer attack (plant, giant, silent, listing-flood or rcpfile:PATH, "
         "needs --files), comma-separated.",
         "attacks"},
    });
    // process ends the program on --help or on an unknown option.
    parser.process(app);

    THostOptions o;
    o.id = parser.value("id").toStdString();
    o.viewerId = parser.value("viewer-id").toStdString();
    o.device = parser.value("device").toStdString();
    o.fullVersion = parser.value("version").toInt();
    o.jsonVersion = parser.value("json-version").toInt();
    // The default sizes are dropped so that only those given count; a malformed entry such as
    // '1280' or '0x720' is skipped.
    o.monitors.clear();
    for (const QString& m : parser.value("monitors").split(',', Qt::SkipEmptyParts)) {
        const auto parts = m.split('x');
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
            o.monitors.emplace_back(parts[0].toInt(), parts[1].toInt());
    }
    // Rights are a comma list, and words it does not know are ignored.
    const QStringList rights = parser.value("rights").split(',', Qt::SkipEmptyParts);
    o.viewOnly = rights.contains("viewonly");
    o.shareFiles = rights.contains("files");
    o.privateMode = rights.contains("private");
    o.allowResolution = rights.contains("resolution");
    // When the parser no longer sees --display, the value read before Qt is used.
    o.display = parser.isSet("display") ? parser.value("display").toStdString() : display;
    o.eventsPath = parser.value("events").toStdString();
    // The engine folder ends with a slash: --engine, else the library's default folder, else
    // ../engine/ beside this program.
    o.engineFolder = parser.isSet("engine") ? parser.value("engine").toStdString() + "/"
                                            : TKestLibrary::DefaultFolder();
    if (o.engineFolder.empty())
        o.engineFolder = QCoreApplication::applicationDirPath().toStdString() + "/../engine/";
    // Empty when unset, otherwise the folder with a trailing slash.
    o.logPath = parser.isSet("log") ? parser.value("log").toStdString() + "/" : "";
    // At least 1, so zero, negative or non-numeric values become 1 frame per second.
    o.fps = std::max(1, parser.value("fps").toInt());
    o.stamp = parser.isSet("stamp");
    // Exit code 2 marks a bad option; 1 is kept for a host that fails to start.
    if (parser.value("scene") != "desktop" && parser.value("scene") != "video") {
        std::cerr << "orvane-host: --scene wants desktop or video" << std::endl;
        return 2;
    }
    o.videoScene = parser.value("scene") == "video";
    o.filesRoot = parser.value("files").toStdString();
    o.dropFolder = parser.value("drop-folder").toStdString();
    // toInt gives 0 when the option is unset.
    o.dropAnswerAgainMs = parser.value("drop-answer-again-ms").toInt();
    o.clipboardText = parser.value("clipboard").toStdString();
    // The file's text replaces any --clipboard text.
    if (parser.isSet("clipboard-file")) {
        QFile f(parser.value("clipboard-file"));
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << "orvane-host: cannot read " << f.fileName().toStdString() << std::endl;
            return 2;
        }
        o.clipboardText = f.readAll().toStdString();
    }
    o.clipboardOut = parser.value("clipboard-out").toStdString();
    o.printFile = parser.value("print").toStdString();
    o.printCorruptChunk = parser.value("print-corrupt-chunk").toInt();
    o.audio = parser.value("audio").toStdString();
    // ParseFrameSize writes straight into the hostile-video options; each side must be 1..16383.
    if (parser.isSet("oversized-frame") &&
        !ParseFrameSize(parser.value("oversized-frame").toStdString(),
                        o.hostileVideo.oversizedWidth, o.hostileVideo.oversizedHeight)) {
        std::cerr << "orvane-host: --oversized-frame wants WxH" << std::endl;
        return 2;
    }
    // Unset or non-numeric gives 0; anything outside the four right angles, such as 45 or 360,
    // stops the host.
    o.hostileVideo.rotation = parser.value("rotation").toInt();
    if (o.hostileVideo.rotation % 90 != 0 || o.hostileVideo.rotation < 0 ||
        o.hostileVideo.rotation > 270) {
        std::cerr << "orvane-host: --rotation wants 0, 90, 180 or 270" << std::endl;
        return 2;
    }
    // Each name is either a file-transfer attack (at most one) or one of THostileSession's names;
    // anything else stops the host with code 2.
    for (const QString& a : parser.value("hostile").split(',', Qt::SkipEmptyParts)) {
        const std::string attack = a.toStdString();
        if (THostileTransfer::Known(attack)) {
            if (!o.hostileTransfer.empty()) {
                std::cerr << "orvane-host: one file-transfer attack at a time" << std::endl;
                return 2;
            }
            o.hostileTransfer = attack;
            continue;
        }
        const auto& names = THostileSession::Names();
        if (std::find(names.begin(), names.end(), attack) == names.end()) {
            std::cerr << "orvane-host: unknown attack " << attack << std::endl;
            return 2;
        }
        o.hostile.push_back(attack);
    }

    // The host is never destroyed: the engine's threads live until the process
    // ends, and late callbacks must find the host still there.
    auto* host = new THostApp(o);
    // A host that fails to start ends the program with 1 before the event loop runs.
    if (!host->Start())
        return 1;
    const int code = app.exec();
    // Shutdown runs once the event loop has ended, before output is flushed.
    host->Shutdown();
    std::fflush(nullptr);
    // No static destruction while engine threads may still run.
    std::_Exit(code);
}
