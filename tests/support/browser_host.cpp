// A host on another WebRTC stack: a headless Chromium runs a page of ours
// (tests/e2e/browser_host.html) whose RTCPeerConnection plays the host. This
// program stands between orvane-parent and the page, as orvane-host does:
// the page's signalling messages leave on standard output, one JSON object a
// line; the viewer's answer and candidates come in on standard input and are
// handed to the page. What the page reports of the session (data received,
// codecs, errors) is appended to the --report file.
//
// The browser is driven over its debugging pipe (--remote-debugging-pipe:
// commands on its descriptor 3, replies and events on 4, each JSON message
// ended by a NUL byte).
//
//   browser_host --page FILE --id HOSTID --viewer-id ID --mode MODE --report FILE
//                [--browser PROGRAM] [--profile DIR]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

std::map<std::string, std::string> g_args;
std::string g_report;
int g_toBrowser = -1, g_fromBrowser = -1;
pid_t g_browser = -1;
int g_nextId = 1;
std::string g_session;  // the page's debugging session
volatile sig_atomic_t g_stop = 0;

void Report(const std::string& line) {
    std::ofstream out(g_report, std::ios::app | std::ios::binary);
    out << line << "\n";
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int Command(const std::string& method, json params = json::object(), bool inPage = true) {
    json m{{"id", g_nextId}, {"method", method}, {"params", std::move(params)}};
    if (inPage && !g_session.empty())
        m["sessionId"] = g_session;
    WriteAll(g_toBrowser, m.dump() + std::string(1, '\0'));
    return g_nextId++;
}

void ToParent(const json& msg) {
    const std::string line = msg.dump();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string PageUrl() {
    std::string url = "file://" + std::filesystem::absolute(g_args["--page"]).string() +
                      "?id=" + g_args["--id"] + "&viewer=" + g_args["--viewer-id"] +
                      "&mode=" + g_args["--mode"];
    return url;
}

int g_createId = 0, g_attachId = 0;

void OnBrowserMessage(const json& m) {
    if (m.contains("id")) {
        const int id = m["id"].get<int>();
        if (m.contains("error"))
            Report(json{{"bridge", "command failed"}, {"reply", m}}.dump());
        if (id == g_createId && m.contains("result")) {
            g_attachId = Command(
                "Target.attachToTarget",
                {{"targetId", m["result"].value("targetId", "")}, {"flatten", true}}, false);
        } else if (id == g_attachId && m.contains("result")) {
            g_session = m["result"].value("sessionId", "");
            // The page waits for its binding before it starts.
            Command("Runtime.enable");
            Command("Runtime.addBinding", {{"name", "toHost"}});
        }
        return;
    }
    const std::string method = m.value("method", "");
    const json params = m.value("params", json::object());
    if (method == "Runtime.bindingCalled" && params.value("name", "") == "toHost") {
        const json body = json::parse(params.value("payload", ""), nullptr, false);
        if (!body.is_object())
            return;
        if (body.value("to", "") == "parent")
            ToParent(body["msg"]);
        else
            Report(body["msg"].dump());
    } else if (method == "Runtime.exceptionThrown") {
        Report(json{{"page", "exception"}, {"details", params}}.dump());
    } else if (method == "Runtime.consoleAPICalled") {
        Report(json{{"page", "console"}, {"args", params.value("args", json::array())}}.dump());
    }
}

void StartBrowser() {
    int toBrowser[2], fromBrowser[2];
    if (::pipe(toBrowser) != 0 || ::pipe(fromBrowser) != 0) {
        std::perror("browser_host: pipe");
        std::exit(1);
    }
    const std::string profile =
        g_args.count("--profile")
            ? g_args["--profile"]
            : std::filesystem::path(g_report).parent_path().string() + "/browser-profile";
    std::filesystem::create_directories(profile);
    const std::string program = g_args.count("--browser") ? g_args["--browser"] : "chromium";
    std::vector<std::string> args{
        program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--remote-debugging-pipe", "--user-data-dir=" + profile,
        "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
        "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
        // a machine with loopback only still has a path between the two stacks
        "--allow-loopback-in-peer-connection", "about:blank"};
    g_browser = ::fork();
    if (g_browser == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The browser reads commands on 3 and writes on 4.
        int in = ::dup(toBrowser[0]), out = ::dup(fromBrowser[1]);
        ::dup2(in, 3);
        ::dup2(out, 4);
        for (int fd = 5; fd < 256; ++fd)
            ::close(fd);
        // Its own chatter goes to the report's neighbour, not to the parent's relay.
        const int quiet =
            ::open((std::filesystem::path(g_report).parent_path() / "browser-stderr.txt").c_str(),
                   O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    g_toBrowser = toBrowser[1];
    g_fromBrowser = fromBrowser[0];
}

void StopBrowser() {
    if (g_browser > 0) {
        ::kill(g_browser, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(g_browser, nullptr, WNOHANG) == g_browser)
                return;
            ::usleep(100000);
        }
        ::kill(g_browser, SIGKILL);
        ::waitpid(g_browser, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2)
        g_args[argv[i]] = argv[i + 1];
    for (const char* needed : {"--page", "--id", "--viewer-id", "--mode", "--report"})
        if (!g_args.count(needed)) {
            std::fprintf(stderr, "browser_host: %s missing\n", needed);
            return 2;
        }
    g_report = g_args["--report"];
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = [](int) { g_stop = 1; };
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    StartBrowser();
    g_createId = Command("Target.createTarget", {{"url", PageUrl()}}, false);

    std::string fromBrowser, fromParent;
    bool parentOpen = true;
    while (!g_stop) {
        pollfd fds[2] = {{g_fromBrowser, POLLIN, 0}, {parentOpen ? 0 : -1, POLLIN, 0}};
        if (::poll(fds, 2, 500) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buf[65536];
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(g_fromBrowser, buf, sizeof buf);
            if (n <= 0) {
                Report(R"({"bridge":"the browser closed its pipe"})");
                break;
            }
            fromBrowser.append(buf, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = fromBrowser.find('\0')) != std::string::npos) {
                const json m = json::parse(fromBrowser.substr(0, end), nullptr, false);
                fromBrowser.erase(0, end + 1);
                if (m.is_object())
                    OnBrowserMessage(m);
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                parentOpen = false;  // the parent is gone: the host ends with it
                break;
            }
            fromParent.append(buf, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = fromParent.find('\n')) != std::string::npos) {
                const std::string line = fromParent.substr(0, end);
                fromParent.erase(0, end + 1);
                if (line.empty() || g_session.empty())
                    continue;
                // Handed over as a string: the page parses it itself.
                Command("Runtime.evaluate",
                        {{"expression", "fromParent(" + json(line).dump() + ")"}});
            }
        }
    }
    StopBrowser();
    return 0;
}
