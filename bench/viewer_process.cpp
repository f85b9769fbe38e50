/*
 * Runs one viewer program under a parent program in its own temporary home and measures it on an X
 * display: how much processor time the viewer process used and how many repaints its window
 * received per second. The /proc readers find the processes the parent started and read the
 * viewer's CPU ticks, and the X helper finds the viewer's top-level window by its _NET_WM_PID.
 * RunViewerProgram waits for the connection, warms up, counts damage events over the measured
 * seconds, then asks the parent to end over its standard input and kills whatever it started. Each
 * failure returns a TViewerRun with an error text and without setting ok.
 */
#include "bench/viewer_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane::bench {

namespace {

// User and system time of a process in seconds; negative when it is gone.
double ProcessCpuSeconds(pid_t pid) {
    // A process that has ended leaves no stat file, so text stays empty and the rfind below fails,
    // giving -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so fields are counted from
    // the last ')'. close + 2 skips it and the space after it, so the first word read is the
    // state, field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 14 and 15 are utime and stime, both in clock ticks.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // With 100 ticks per second, a utime of 250 and an stime of 50 give 3.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processes whose parent is `parent`.
std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes. A process that ends between the
        // listing and the read leaves empty text and is skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        // The state (field 3) comes first, then the parent pid (field 4).
        rest >> state >> ppid;
        if (ppid == parent)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The top-level window whose _NET_WM_PID is `pid`, 0 when none.
Window WindowOfProcess(Display* d, Window root, pid_t pid, Atom pidAtom) {
    Window rootOut, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &rootOut, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        XWindowAttributes a{};
        // _NET_WM_PID is one 32-bit CARDINAL, and Xlib hands 32-bit items back as longs, hence the
        // read through unsigned long.
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            // Only a mapped window wider than 400 pixels counts, and the loop stops at the first
            // such child of the root.
            if (items == 1 &&
                *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid) &&
                XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                a.width > 400)
                found = children[i];
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

TViewerRun RunViewerProgram(const std::string& parentProgram, const std::string& viewer,
                            const std::string& engineDir, const std::string& hostCommand,
                            const std::string& display, const std::vector<std::string>& hello,
                            int warmUp, int measureSeconds) {
    using namespace std::chrono;
    TViewerRun result;
    test::TempDir tmp;
    const auto data = tmp.path() / "data";
    // The engine library is linked into the OrvaneRemote folder, under the data directory that
    // XDG_DATA_HOME below points the parent at, with an empty Logs folder beside it.
    std::filesystem::create_directories(data / "OrvaneRemote/Logs");
    std::filesystem::create_symlink(std::filesystem::path(engineDir) / "libOrvaneKEST.so",
                                    data / "OrvaneRemote/libOrvaneKEST.so");
    const std::string out = (tmp.path() / "pipe.txt").string();
    std::vector<std::string> args = {"--viewer", viewer,   "--auto-ack", "--out",
                                     out,        "--host", hostCommand};
    // Each hello entry becomes its own --set option. The arguments after -- follow unchanged.
    for (const std::string& kv : hello) {
        args.push_back("--set");
        args.push_back(kv);
    }
    for (const char* a :
         {"--", "-idhost=123456789", "-id=viewer", "-language=English", "-device=PC"})
        args.push_back(a);
    test::ChildProcess parent(parentProgram, args,
                              {{"HOME", (tmp.path() / "home").string()},
                               {"XDG_DATA_HOME", data.string()},
                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                               {"DISPLAY", display},
                               {"QT_QPA_PLATFORM", "xcb"}},
                              (tmp.path() / "parent.txt").string(), true);
    // Everything the parent started, for the clean-up: the viewer, the shell and the host.
    std::vector<pid_t> started;
    // Called after the connection and again in finish, so processes the parent starts later are
    // still caught. Only children and grandchildren are collected, without duplicates.
    auto remember = [&] {
        for (pid_t child : Children(parent.pid())) {
            if (std::find(started.begin(), started.end(), child) == started.end())
                started.push_back(child);
            for (pid_t grandchild : Children(child))
                if (std::find(started.begin(), started.end(), grandchild) == started.end())
                    started.push_back(grandchild);
        }
    };
    // Sends the parent a DISEXT command, closes its standard input and waits up to 20 s for it to
    // end. It then sends SIGKILL to every remembered pid, so those processes do not outlive the
    // run.
    auto finish = [&] {
        remember();
        parent.WriteStdin("{\"command\":\"DISEXT\"}\n");
        parent.CloseStdin();
        parent.Wait(seconds(20));
        for (pid_t pid : started)
            ::kill(pid, SIGKILL);
    };
    // Waits up to 60 s for CONTOHOST in the parent's output file. A parent that has ended also
    // stops the wait; no viewer child is then found, and the check below reports the failure.
    const bool connected = test::WaitFor(
        [&] {
            std::ifstream in(out);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            return text.find("CONTOHOST") != std::string::npos || !parent.Running();
        },
        seconds(60));
    pid_t viewerPid = 0;
    // The viewer is the child whose command name is orvane-viewer. When there are several, the
    // last one listed wins.
    for (pid_t child : Children(parent.pid()))
        if (Comm(child) == "orvane-viewer")
            viewerPid = child;
    remember();
    if (!connected || viewerPid == 0) {
        result.error = "the viewer did not connect";
        finish();
        return result;
    }
    Display* d = XOpenDisplay(display.c_str());
    int damageEvent = 0, damageError = 0;
    // damageEvent is the extension's event base, so damage notices arrive as damageEvent +
    // XDamageNotify.
    if (!d || !XDamageQueryExtension(d, &damageEvent, &damageError)) {
        result.error = "no X damage extension";
        if (d)
            XCloseDisplay(d);
        finish();
        return result;
    }
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window window = 0;
    // The window may be mapped some time after the connection, so the search repeats for up to 20
    // s.
    test::WaitFor(
        [&] { return (window = WindowOfProcess(d, DefaultRootWindow(d), viewerPid, pidAtom)); },
        seconds(20));
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(d, window, &attributes)) {
        result.error = "the viewer's window was not found";
        XCloseDisplay(d);
        finish();
        return result;
    }
    // Raw rectangles give one event per damaged rectangle, so one repaint yields several events,
    // which the pump groups.
    const Damage damage = XDamageCreate(d, window, XDamageReportRawRectangles);
    int64_t painted = 0;
    Time last = 0;
    // Counts the repaints until `until`: the rectangles of one repaint reach the
    // server together; a new repaint starts after a pause of 4 ms or more.
    auto pump = [&](steady_clock::time_point until) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        while (steady_clock::now() < until) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == damageEvent + XDamageNotify) {
                    const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
                    // An event 4 ms or more after the previous one starts a new repaint:
                    // timestamps 1000, 1001, 1003 and 1035 count as two.
                    if (n.timestamp - last >= 4)
                        ++painted;
                    last = n.timestamp;
                }
            }
            // Sleeps on the X connection for at most 50 ms at a time, so the deadline is checked
            // at least that often when no events come.
            const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
            if (left > 0)
                ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 50)));
        }
    };
    // Warm-up repaints are counted and then discarded. last keeps its value, so the first measured
    // event is compared with the last warm-up one.
    pump(steady_clock::now() + std::chrono::seconds(warmUp));
    painted = 0;
    const double cpuBefore = ProcessCpuSeconds(viewerPid);
    const auto start = steady_clock::now();
    pump(start + std::chrono::seconds(measureSeconds));
    const double elapsed = duration<double>(steady_clock::now() - start).count();
    const double cpuAfter = ProcessCpuSeconds(viewerPid);
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    // A negative reading means the viewer's stat file was gone at one end of the span, so no CPU
    // figure exists.
    if (cpuBefore < 0 || cpuAfter < 0) {
        result.error = "the viewer ended during the measurement";
    } else {
        result.ok = true;
        // CPU is given as a percent of one core: 0.6 s of processor time over 5 s gives 12%.
        result.cpuPercent = 100.0 * (cpuAfter - cpuBefore) / elapsed;
        result.paintedPerSecond = painted / elapsed;
    }
    // The parent is shut down and its processes killed on success too, after the display is
    // closed.
    finish();
    return result;
}

}  // namespace orvane::bench
