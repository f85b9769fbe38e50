// orvane-parent: plays the parent application for a person or a test.
//
//   orvane-parent [options] -- [viewer options]
//
// Starts orvane-viewer, connects to its pipe, sends HELLO, prints every line
// the viewer sends, sends every line read on standard input as it is (a line
// starting "host: " goes to the --host program's input instead), and exits
// with the viewer's exit code.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>

#include "parent/parent_link.h"

using namespace orvane;

int main(int argc, char** argv) {
    // A GUI application only for the optional screenshot; it works without a display.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvane-parent");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Starts orvane-viewer and plays its parent application on the pipe.");
    parser.addHelpOption();
    // Options that name a value take one; the others are switches read with isSet.
    parser.addOptions({
        {"viewer", "The viewer program (default: orvane-viewer next to this one).", "path"},
        {"hello", "A JSON file whose object is sent as HELLO.", "file"},
        {"set", "Adds or replaces one HELLO key (repeatable).", "key=value"},
        {"ice", "Adds an ICE server to HELLO: url[,user,password] (repeatable).", "server"},
        {"no-hello", "Does not send HELLO."},
        {"auto-ack",
         "Answers DISTOHOST and ADDNOTE with ACTDONE, GRPADB with two groups, ADDTAB with TABADD."},
        {"not-on-book", "CONTOHOST says the host is not in the address book."},
        {"host",
         "A host program, run by the shell; its output lines are relayed to the viewer as "
         "signalling messages and the viewer's answer and candidates go to its input.",
         "command"},
        {"restart-host",
         "When the host has ended, starts it again as soon as the viewer asks to reconnect "
         "(Answer), as a restarted host service would come back."},
        {"out", "Writes the viewer's lines to this file instead of standard output.", "file"},
        {"screenshot", "Saves a picture of the screen here 2 s after the viewer is connected.",
         "file"},
        {"clipboard",
         "Shares the local clipboard's text with the host: a text copied here is sent "
         "(SECLTXT), a text copied on the host is put here (PREPARECLIPFILE)."},
        {"print-command",
         "Runs this shell command with the path of each document printed on the host "
         "(REFTOP) as its last argument; default: the path is reported.",
         "command"},
    });
    // A second addOptions call adds to the first list.
    parser.addOptions({
        {"relay-candidates",
         "Test aid: the host's candidates reach the viewer as HOSTFACE and the viewer's "
         "reach the host as VIEWERFACE (UDP loopback candidates; the others are not relayed).",
         "hostface,viewerface"},
        {"restart-host-on-answer",
         "Test aid: the viewer's request to negotiate again (Answer) ends the host; "
         "with --restart-host a new one makes a new offer."},
        {"restart-host-after",
         "Test aid: a host that ended is started again after this many milliseconds, "
         "without waiting for the viewer (a host service that comes back by itself).",
         "ms"},
    });
    // Everything after -- is handed to the viewer unchanged.
    parser.addPositionalArgument("viewer-options", "Options for the viewer, after --.");
    parser.process(app);

    TParentOptions options;
    // The default is orvane-viewer in this program's own folder.
    options.viewerPath = parser.isSet("viewer")
                             ? parser.value("viewer")
                             : QCoreApplication::applicationDirPath() + "/orvane-viewer";
    options.viewerArgs = parser.positionalArguments();
    options.sendHello = !parser.isSet("no-hello");
    options.autoAck = parser.isSet("auto-ack");
    options.notOnBook = parser.isSet("not-on-book");
    options.hostCommand = parser.value("host");
    options.restartHost = parser.isSet("restart-host");
    options.outPath = parser.value("out");
    options.screenshotPath = parser.value("screenshot");
    options.clipboard = parser.isSet("clipboard");
    options.printCommand = parser.value("print-command");

    if (parser.isSet("hello")) {
        QFile f(parser.value("hello"));
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << "orvane-parent: cannot read " << f.fileName().toStdString() << "\n";
            return 2;
        }
        const QByteArray text = f.readAll();
        // With exceptions off, bad JSON gives a discarded value, which is_object rejects just as
        // it rejects an array.
        options.hello = nlohmann::ordered_json::parse(text.constData(), nullptr, false);
        if (!options.hello.is_object()) {
            std::cerr << "orvane-parent: " << f.fileName().toStdString()
                      << " does not hold a JSON object\n";
            return 2;
        }
    } else {
        // Without --hello, HELLO carries these three keys; --set and --ice below add to either
        // kind.
        options.hello["Rendering"] = "RenderD2D";
        options.hello["Videoquality"] = "VQ_Highest";
        options.hello["PromptForNote"] = "0";
    }
    // The split is at the first '=', so values may contain '='. A missing '=' or an empty key
    // stops with code 2, and a later --set of the same key wins.
    for (const QString& kv : parser.values("set")) {
        const auto eq = kv.indexOf('=');
        if (eq <= 0) {
            std::cerr << "orvane-parent: --set wants key=value, got " << kv.toStdString() << "\n";
            return 2;
        }
        options.hello[kv.left(eq).toStdString()] = kv.mid(eq + 1).toStdString();
    }
    const QStringList ice = parser.values("ice");
    if (!ice.isEmpty()) {
        // A servers key that is not an array, whether from --hello or --set, is replaced by an
        // empty array before the entries are added.
        auto& servers = options.hello["servers"];
        if (!servers.is_array())
            servers = nlohmann::ordered_json::array();
        for (const QString& entry : ice) {
            // A missing user or password part becomes an empty string through QStringList::value.
            const QStringList parts = entry.split(',');
            servers.push_back(IceServerEntry(parts.value(0).toStdString(),
                                             parts.value(1).toStdString(),
                                             parts.value(2).toStdString()));
        }
    }

    if (parser.isSet("relay-candidates")) {
        options.relayCandidates =
            ParseCandidateRewrite(parser.value("relay-candidates").toStdString());
        if (!options.relayCandidates) {
            std::cerr << "orvane-parent: --relay-candidates wants HOST:PORT,HOST:PORT\n";
            return 2;
        }
    }
    options.restartHostOnAnswer = parser.isSet("restart-host-on-answer");
    if (parser.isSet("restart-host-after")) {
        bool ok = false;
        const int ms = parser.value("restart-host-after").toInt(&ok);
        // toInt's ok flag rejects non-numbers; a negative value is refused, since a negative
        // setting leaves the timed restart off.
        if (!ok || ms < 0) {
            std::cerr << "orvane-parent: --restart-host-after wants a number of milliseconds\n";
            return 2;
        }
        options.restartHostAfterMs = ms;
    }

    // The link lives for the whole event loop; a viewer that cannot be started ends the program
    // with 1.
    TParentLink link(options);
    if (!link.Start())
        return 1;
    // The exit code is the one set in OnViewerFinished, the viewer's own.
    return app.exec();
}
