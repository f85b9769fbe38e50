// The pipe server over a real local socket, with a real client.

#include "pipe/pipe_log_lines.h"
#include "pipe/pipe_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <thread>

#include "pipe/pipe_messages.h"
#include "tests/support/qt_pump.h"
#include "tests/unit/pipe/pipe_fixture.h"
#include "tests/unit/pipe/recording_view.h"
#include "ui/qt_main_thread.h"

namespace orvane {
namespace {

using test::Pump;

// Test-side parent link over a QLocalSocket: every byte that arrives is appended to received, and
// Lines splits that into complete lines.
class Client {
  public:
    Client() {
        // Runs through Qt event dispatch, so received grows only while Pump or another event loop
        // runs.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            const QByteArray d = socket.readAll();
            received.append(d.constData(), d.size());
        });
    }
    // Starts a connect to the server's socket path and pumps events until the socket reports
    // connected; returns false if Pump gives up first.
    bool Connect() {
        socket.connectToServer(QString::fromStdString(TPipeServer::SocketPath()));
        return Pump([&] { return socket.state() == QLocalSocket::ConnectedState; });
    }
    void Write(const std::string& s) {
        socket.write(s.data(), static_cast<qint64>(s.size()));
        // flush sends the bytes now instead of waiting for the event loop.
        socket.flush();
    }
    // Returns only lines closed by CR LF and leaves out a trailing partial line, so "a\r\nb\r\nc"
    // gives {"a", "b"}.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::size_t start = 0, pos;
        while ((pos = received.find("\r\n", start)) != std::string::npos) {
            out.push_back(received.substr(start, pos - start));
            start = pos + 2;
        }
        return out;
    }
    QLocalSocket socket;
    std::string received;
};

class PipeServer : public test::PipeFixture {
  protected:
    // Points XDG_RUNTIME_DIR at this test's folder so the socket is created there. It also derives
    // the process id from the real pid, e.g. pid 12345 gives 4345. The main thread is registered
    // before Listen, and Listen must succeed for any test to run.
    void SetUp() override {
        PipeFixture::SetUp();
        setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
        GV_ProcessId = 4000 + static_cast<uint32_t>(getpid() % 1000);
        SetMainThread(&mainThread);
        ASSERT_TRUE(server.Listen());
    }
    void TearDown() override {
        // Stops listening before the main thread and the log are released, so anything done on the
        // way down still finds them.
        server.StopListening();
        SetMainThread(nullptr);
        PipeFixture::TearDown();
    }
    TQtMainThread mainThread;
    test::RecordingView view;
    // Declared last, so it is destroyed first, while the view it points at still exists.
    TPipeServer server{&view};
};

TEST_F(PipeServer, OnlyTheOwnerMayConnectAndLinesArriveWhole) {
    struct stat st {};
    ASSERT_EQ(stat(TPipeServer::SocketPath().c_str(), &st), 0);
    // Only the owning account may read or write the socket, since 0600 leaves no group or other
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TPipeServer::PipeName(), "desktopviewerpipe" + std::to_string(GV_ProcessId));

    Client c;
    ASSERT_TRUE(c.Connect());
    // A connected client becomes the parent once GV_FatherPipeID holds zero or more.
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID >= 0; }));

    // HELLO split over three writes is processed once, when its CR LF comes.
    c.Write(R"({"command":"HEL)");
    // A condition that never holds makes Pump just run the event loop for 50 ms, letting the
    // partial write arrive.
    Pump([] { return false; }, 50);
    c.Write(R"(LO","Rendering":"RenderD2D"})");
    Pump([] { return false; }, 50);
    EXPECT_FALSE(GV_HelloReceived);
    c.Write("\r\n");
    ASSERT_TRUE(Pump([] { return GV_WindowInitialized.load(); }));
    // A single SetRTCViewer call shows that the split HELLO was handled as one line, not once per
    // piece.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "SetRTCViewer"), 1);

    EXPECT_TRUE(server.DoSend(pipemsg::WakeUp(77)));
    ASSERT_TRUE(Pump([&] { return !c.Lines().empty(); }));
    EXPECT_EQ(c.received, "{\"command\":\"WAKEUPME\",\"handle\":\"77\"}\r\n");
}

TEST_F(PipeServer, ALaterParentReplacesTheEarlierOne) {
    Client a, b;
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID >= 0; }));
    const int first = GV_FatherPipeID;
    ASSERT_TRUE(b.Connect());
    // Waits for a new id, not just any id, because the first client's id is already set.
    ASSERT_TRUE(Pump([&] { return GV_FatherPipeID >= 0 && GV_FatherPipeID != first; }));
    const int second = GV_FatherPipeID;

    // The older client leaving does not silence the newer one.
    a.socket.disconnectFromServer();
    // Gives the server 200 ms to notice the first client leaving; the parent id must still be the
    // second one.
    Pump([] { return false; }, 200);
    EXPECT_EQ(GV_FatherPipeID, second);
    EXPECT_TRUE(server.DoSend(pipemsg::GoInForeground()));
    ASSERT_TRUE(Pump([&] { return b.Lines().size() == 1; }));
    // a received nothing, so the send went only to the newest parent.
    EXPECT_TRUE(a.received.empty());

    b.socket.disconnectFromServer();
    // With the last client gone, the parent id returns to -1.
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID == -1; }));
    // Sends are dropped quietly while nobody listens; the session goes on.
    EXPECT_FALSE(server.DoSend(pipemsg::GoInForeground()));
    EXPECT_FALSE(Logged(pipe_lines::kSendNotConnected));

    // A fresh client after the gap becomes the parent again and receives sends.
    Client c;
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID >= 0; }));
    EXPECT_TRUE(server.DoSend(pipemsg::GoInForeground()));
    ASSERT_TRUE(Pump([&] { return c.Lines().size() == 1; }));
}

TEST_F(PipeServer, SendsFromWorkerThreadsKeepTheirOrder) {
    Client c;
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID >= 0; }));

    // 3 threads times 200 sends give 600 lines to check.
    constexpr int kThreads = 3, kSends = 200;
    std::atomic<int> returnedTrue{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSends; ++i)
                if (server.TryToSendToClient(
                        pipemsg::CreateChat(std::to_string(t) + ":" + std::to_string(i))))
                    ++returnedTrue;
        });
    for (auto& th : threads)
        th.join();
    // Every worker-thread send reports success, whatever happens on the socket afterwards.
    EXPECT_EQ(returnedTrue, kThreads * kSends);

    // Lines from different threads may interleave; only each thread's own order is checked.
    ASSERT_TRUE(Pump([&] { return c.Lines().size() == kThreads * kSends; }));
    std::vector<int> last(kThreads, -1);
    for (const std::string& line : c.Lines()) {
        const auto m = nlohmann::json::parse(line);
        const std::string id = m["id"];
        // The chat id has the form thread:index, so "2:17" gives thread 2, index 17, which must
        // follow 16 from the same thread.
        const int t = std::stoi(id.substr(0, id.find(':')));
        const int i = std::stoi(id.substr(id.find(':') + 1));
        EXPECT_EQ(i, last[t] + 1) << line;
        last[t] = i;
    }
}

TEST_F(PipeServer, WithoutAParentWorkerSendsStillReturnTrue) {
    bool result = false;
    // The send runs on a plain thread with no client connected; unlike DoSend, TryToSendToClient
    // still returns true.
    std::thread([&] { result = server.TryToSendToClient(pipemsg::GoInForeground()); }).join();
    EXPECT_TRUE(result);
    // Runs events for 100 ms, so any work the call left for the main thread is done before
    // teardown.
    Pump([] { return false; }, 100);
}

TEST_F(PipeServer, WaitsForTheAcknowledgementOrGivesUp) {
    Client c;
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(Pump([] { return GV_FatherPipeID >= 0; }));

    // The parent answers while the viewer waits: the wait keeps pipe events flowing.
    QObject::connect(&c.socket, &QLocalSocket::readyRead, [&] {
        if (c.received.find("DISTOHOST") != std::string::npos &&
            c.received.find("ACK-SENT") == std::string::npos) {
            c.received += "ACK-SENT";
            c.Write("{\"command\":\"ACTDONE\",\"OP\":\"DISTOHOST\"}\r\n");
        }
    });
    // Returns true only because the ACTDONE is read during the wait, which needs events to run
    // inside SendAndWaitForActionDone.
    EXPECT_TRUE(server.SendAndWaitForActionDone(pipemsg::DisconnectedFromHost("1", 5, "S"),
                                                std::chrono::milliseconds(10000)));

    // Nobody answers: the wait ends at its time-out.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(server.SendAndWaitForActionDone(pipemsg::AddNote("1", "S", "n", false),
                                                 std::chrono::milliseconds(300)));
    // The false result must not come before the 300 ms limit.
    EXPECT_GE(t.elapsed(), 300);
}

TEST_F(PipeServer, MalformedAndOverlongLinesOnlyReachTheLog) {
    Client c;
    ASSERT_TRUE(c.Connect());
    c.Write("this is not json\r\n");
    // 5 MiB is 5242880 bytes, which exceeds the 4194304-byte line limit named in the log text.
    const std::string huge(5 * 1024 * 1024, 'x');
    c.Write(huge);
    // The CR LF closes the overlong line, and the GOFOGRD line after it must still be acted on.
    c.Write("\r\n{\"command\":\"GOFOGRD\"}\r\n");
    ASSERT_TRUE(Pump([&] { return !view.calls.empty(); }));
    // Only the valid line reached the view: neither bad line produced a call, and the connection
    // stayed usable.
    EXPECT_EQ(view.calls, std::vector<std::string>{"BringAppToFront"});
    const std::string log = Log();
    EXPECT_NE(log.find("[TPipeServer.CPipeToServiceDataIn] EX "), std::string::npos);
    EXPECT_NE(log.find("[TPipeServer.CPipeToServiceDataIn] line longer than 4194304 bytes dropped"),
              std::string::npos);
}

// Without XDG_RUNTIME_DIR the socket goes into a folder of a fixed name in the
// shared temporary folder, which another account may have made first: it is
// used only when it is a real folder of ours, closed to everybody else.
class PipeFallbackFolder : public test::PipeFixture {
  protected:
    // Saves both variables so TearDown can restore them, clears XDG_RUNTIME_DIR and points TMPDIR
    // at shared so the fallback folder lands there. Each case builds and stops its own server.
    void SetUp() override {
        PipeFixture::SetUp();
        if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime = v;
        if (const char* v = std::getenv("TMPDIR"))
            savedTmp = v;
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", shared.path().c_str(), 1);
        GV_ProcessId = 5000 + static_cast<uint32_t>(getpid() % 1000);
        SetMainThread(&mainThread);
    }
    void TearDown() override {
        SetMainThread(nullptr);
        if (savedRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        if (savedTmp)
            setenv("TMPDIR", savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        PipeFixture::TearDown();
    }
    // The name comes from the effective user id, e.g. euid 1000 gives orvane-1000 inside shared.
    std::string Folder() const { return shared.dir() + "orvane-" + std::to_string(::geteuid()); }
    std::optional<std::string> savedRuntime, savedTmp;
    test::TempDir shared, elsewhere;
    TQtMainThread mainThread;
    test::RecordingView view;
};

TEST_F(PipeFallbackFolder, OnlyAPrivateFolderOfOursTakesTheSocket) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder)> prepare;  // false: cannot be set up here
        bool listens;
    };
    const Case cases[] = {
        {"missing: made private", [](const std::string&) { return true; }, true},
        {"ours but open to all: narrowed",
         [](const std::string& f) {
             // chmod follows mkdir because the umask may narrow the mode mkdir applies, and this
             // folder must really be open to all.
             return ::mkdir(f.c_str(), 0777) == 0 && ::chmod(f.c_str(), 0777) == 0;
         },
         true},
        {"a link to another folder: refused",
         [this](const std::string& f) {
             return ::symlink(elsewhere.path().c_str(), f.c_str()) == 0;
         },
         false},
        {"another account's: refused",
         [](const std::string& f) {
             // Changing a folder's owner to another account needs root, so this case is set up
             // only when running as root; otherwise it is recorded as a failure.
             return ::geteuid() == 0 && ::mkdir(f.c_str(), 0700) == 0 &&
                    ::chown(f.c_str(), 65534, 65534) == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears what the previous case left, a folder or a link; remove_all removes a link itself
        // without following it, so elsewhere is untouched.
        fs::remove_all(Folder(), ec);
        fs::remove(Folder(), ec);
        if (!c.prepare(Folder())) {
            ADD_FAILURE() << "could not set the case up";
            continue;
        }
        TPipeServer server{&view};
        // Listen must succeed exactly in the cases marked to listen.
        EXPECT_EQ(server.Listen(), c.listens);
        if (c.listens) {
            struct stat st {};
            // lstat, not stat, so a link shows as a link and not as the folder it points to.
            ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            ASSERT_EQ(::stat(TPipeServer::SocketPath().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_TRUE(Logged(pipe_lines::kPipeNotOpened));
            // A refused folder must not lead the server to create the socket inside elsewhere
            // through the link.
            EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        }
        server.StopListening();
    }
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
    // The application object lives for the whole run because the sockets and Pump rely on Qt event
    // dispatch.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
