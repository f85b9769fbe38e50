// Process and disk faults in a live session of the real programs: the host
// killed and started again, the parent killed, a damaged or unwritable
// history database, a download folder that runs out of space.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/app_log_lines.h"
#include "pipe/pipe_log_lines.h"
#include "store/store_log_lines.h"
#include "tests/support/log_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "transfer/transfer_log_lines.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

const char kHostId[] = "123456789";
const char kDbName[] = "orvane_remote_db.s3db";
const char kDbPassword[] = "k7#Wq!m2Rz";  // the viewer's default

using test::CountOf;

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// The history database as the parent would read it: the real encrypted file.
class HistoryDb {
  public:
    explicit HistoryDb(const fs::path& file, bool readOnly = true) {
        if (sqlite3_open_v2(
                file.c_str(), &_db,
                readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                nullptr) != SQLITE_OK)
            return;
        sqlite3_key(_db, kDbPassword, static_cast<int>(std::strlen(kDbPassword)));
        sqlite3_busy_timeout(_db, 10000);
    }
    ~HistoryDb() { sqlite3_close_v2(_db); }
    // The rows of a query, one text per row with "|" between the columns; nullopt on an error.
    std::optional<std::vector<std::string>> Rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::vector<std::string> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return rows;
    }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* _db = nullptr;
};

// A mount made for one test, undone with it.
class Mount {
  public:
    ~Mount() {
        if (!_target.empty())
            ::umount2(_target.c_str(), MNT_DETACH);
    }
    // A small tmpfs of `megabytes`.
    bool Tmpfs(const fs::path& target, int megabytes) {
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        if (::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return Fail(target);
        _target = target;
        return true;
    }
    // `target` seen read-only: even root cannot write there.
    bool ReadOnlyBind(const fs::path& target) {
        if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return Fail(target);
        _target = target;
        if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0)
            return Fail(target);
        return true;
    }
    const std::string& error() const { return _error; }

  private:
    bool Fail(const fs::path& target) {
        _error = "cannot mount on " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    fs::path _target;
    std::string _error;
};

class FaultProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(logs);
        fs::create_directories(hostFiles / "C/Shared");
        fs::create_directories(hostLogs);
        fs::create_directories(dbDir);
    }

    std::string ViewerLog() {
        std::string all;
        for (auto& f : fs::directory_iterator(logs))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                all += test::ReadFile(f.path());
        return all;
    }
    // The program log and the components' logs.
    std::string AllViewerLogs() {
        std::string all;
        for (auto& f : fs::directory_iterator(logs))
            all += test::ReadFile(f.path());
        return all;
    }
    bool ViewerLogged(const std::string& text, seconds timeout = seconds(40)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    std::string Out() { return test::ReadFile(tmp.path() / "out.txt"); }
    std::string ParentErr() { return test::ReadFile(tmp.path() / "parent-stderr.txt"); }
    std::string HostLogs() {
        std::string all;
        for (auto& f : fs::directory_iterator(hostLogs))
            all += test::ReadFile(f.path());
        return all;
    }
    // Whether one line the viewer sent holds all of `parts`.
    bool OutLineWith(const std::vector<std::string>& parts) {
        std::istringstream in(Out());
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const auto& p : parts)
                all = all && line.find(p) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }
    std::size_t OutCount(const std::string& command) {
        return CountOf(Out(), "\"command\":\"" + command + "\"");
    }
    std::vector<pid_t> HostPids() { return test::ReadPids((tmp.path() / "host-pids").string()); }
    pid_t ViewerPid() {
        const std::string err = ParentErr();
        const auto at = err.find("(pid ");
        return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 5);
    }

    // Parent, host and viewer on this test's display; `env` adds to the viewer's environment.
    void Start(const std::vector<std::string>& parentArgs = {},
               std::map<std::string, std::string> env = {}, bool withDatabase = true) {
        ASSERT_TRUE(x.Started());
        // The shell writes the host's pid and becomes the host.
        const std::string host = "echo $$ >> " + (tmp.path() / "host-pids").string() + "; exec " +
                                 std::string(ORVANE_BIN_DIR) +
                                 "/orvane-host --engine " ORVANE_ENGINE_DIR + " --id " + kHostId +
                                 " --viewer-id viewer --files " + hostFiles.string() + " --log " +
                                 hostLogs.string() + "/";
        std::vector<std::string> args = {"--auto-ack", "--out", (tmp.path() / "out.txt").string(),
                                         "--host", host};
        if (withDatabase)
            args.insert(args.end(), {"--set", "dbuserpath=" + dbDir.string() + "/"});
        args.insert(args.end(), parentArgs.begin(), parentArgs.end());
        args.insert(args.end(),
                    {"--", std::string("-idhost=") + kHostId, "-debug=1", "-device=PC"});
        env.insert({{"HOME", (tmp.path() / "home").string()},
                    {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                    {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                    {"XDG_RUNTIME_DIR", tmp.path().string()},
                    {"QT_QPA_PLATFORM", "xcb"},
                    {"DISPLAY", x.Display()}});
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent", args, env,
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(test::WaitFor([&] { return OutCount("CONTOHOST") >= 1; }, seconds(40)))
            << ParentErr();
        ASSERT_TRUE(ViewerLogged(std::string("[TDesktopView] InsertHistory ") + kHostId));
    }

    void Send(const std::string& line) { ASSERT_TRUE(parent->WriteStdin(line + "\n")); }

    void CloseAndExpectCodeZero() {
        Send(R"({"command":"DISEXT"})");
        EXPECT_EQ(parent->Wait(seconds(30)), 0) << ParentErr();
    }

    test::TempDir tmp;
    test::Xvfb x{"1024x768x24"};
    fs::path logs = tmp.path() / "data/OrvaneRemote/Logs";
    fs::path hostFiles = tmp.path() / "host-files";
    fs::path hostLogs = tmp.path() / "host-logs";
    fs::path dbDir = tmp.path() / "db";
    std::unique_ptr<test::ChildProcess> parent;
};

TEST_F(FaultProcess, AKilledHostThatComesBackIsReconnectedAndTheHistoryRowKept) {
    ASSERT_NO_FATAL_FAILURE(Start({"--restart-host"}));
    // Another host's row, written as the parent would; it must come through untouched.
    std::string otherId;
    {
        HistoryDb db(dbDir / kDbName, false);
        ASSERT_TRUE(db.Exec(
            "INSERT INTO History(Host_id, Host_computername) VALUES ('555000111', 'other')"));
        auto rows = db.Rows("SELECT id FROM History WHERE Host_id='555000111'");
        ASSERT_TRUE(rows && rows->size() == 1u);
        otherId = rows->front();
    }
    {
        HistoryDb db(dbDir / kDbName);
        auto rows =
            db.Rows(std::string("SELECT Host_id FROM History WHERE Host_id='") + kHostId + "'");
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->size(), 1u);
    }
    ASSERT_EQ(HostPids().size(), 1u);
    ASSERT_EQ(::kill(HostPids()[0], SIGKILL), 0);

    // No pictures: frozen, then the first attempt asks the parent for a new negotiation
    // (Answer); the parent's host comes back under the same id and offers again.
    ASSERT_TRUE(ViewerLogged(viewer_lines::kFreezedReconnect, seconds(40)));
    ASSERT_TRUE(ViewerLogged("[TryToReconnetHost] Tentativo 1"));
    ASSERT_TRUE(test::WaitFor([&] { return OutCount("CONTOHOST") >= 2; }, seconds(40)))
        << ParentErr();
    EXPECT_TRUE(ViewerLogged(viewer_lines::kReconnectedSendingInfo));
    EXPECT_GE(OutCount("Answer"), 1u);
    EXPECT_EQ(HostPids().size(), 2u);
    // The parent's CONTOHOST reply writes the row again: still one per host, the other one
    // untouched.
    ASSERT_TRUE(
        test::WaitFor([&] { return CountOf(ViewerLog(), "[TDesktopView] InsertHistory ") >= 2; }));
    {
        HistoryDb db(dbDir / kDbName);
        ASSERT_TRUE(test::WaitFor([&] {
            auto rows = db.Rows("SELECT Host_id FROM History ORDER BY Host_id");
            return rows && *rows == std::vector<std::string>{kHostId, "555000111"};
        }));
        auto other = db.Rows("SELECT id, Host_computername FROM History WHERE Host_id='555000111'");
        ASSERT_TRUE(other.has_value());
        EXPECT_EQ(*other, std::vector<std::string>{otherId + "|other"});
    }
    CloseAndExpectCodeZero();
}

TEST_F(FaultProcess, AHostBackBeforeTheFreezeIsTakenAsANewCall) {
    // The host service comes back by itself at once, well within the viewer's 6 s freeze time:
    // its offer arrives while the old call is still held.
    ASSERT_NO_FATAL_FAILURE(Start({"--restart-host-after", "0"}));
    ASSERT_EQ(HostPids().size(), 1u);
    ASSERT_EQ(::kill(HostPids()[0], SIGKILL), 0);
    ASSERT_TRUE(test::WaitFor([&] { return HostPids().size() == 2u; }, seconds(20))) << ParentErr();
    ASSERT_TRUE(test::WaitFor([&] { return OutCount("CONTOHOST") >= 2; }, seconds(40)))
        << ParentErr() << ViewerLog();
    // Normally the new offer replaces the call; on a very slow machine the freeze may come first,
    // and the same offer then finds no call to replace.
    const std::string log = ViewerLog();
    const bool replaced =
        log.find(std::string(ui_lines::kPeerMessage) + kHostId +
                 " offers a new call: the previous one is closed") != std::string::npos;
    EXPECT_TRUE(replaced || log.find(viewer_lines::kFreezedReconnect) != std::string::npos) << log;
    std::printf("[ figure ] the new offer %s\n",
                replaced ? "replaced the held call" : "came after the freeze");
    EXPECT_TRUE(ViewerLogged(viewer_lines::kReconnectedSendingInfo));
    // The row is written by the history thread after the parent's CONTOHOST reply: wait for it,
    // then make sure there is exactly one.
    HistoryDb db(dbDir / kDbName);
    const std::string query =
        std::string("SELECT Host_id FROM History WHERE Host_id='") + kHostId + "'";
    EXPECT_TRUE(test::WaitFor([&] {
        auto rows = db.Rows(query);
        return rows && !rows->empty();
    }));
    auto rows = db.Rows(query);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 1u);
    CloseAndExpectCodeZero();
}

TEST_F(FaultProcess, AKilledParentEndsTheViewerWithCodeZeroAndAnIntactDatabase) {
    // The viewer outlives its parent: this test adopts it to see its exit code.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t viewer = ViewerPid();
    ASSERT_GT(viewer, 0) << ParentErr();
    ASSERT_EQ(::kill(parent->pid(), SIGKILL), 0);
    ASSERT_TRUE(parent->Wait(seconds(10)).has_value());

    // The close path: the parent's ACTDONE is not awaited (no pipe), the call closes under its
    // watchdog.
    std::optional<int> code;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            int st = 0;
            if (::waitpid(viewer, &st, WNOHANG) == viewer)
                code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return code.has_value();
        },
        seconds(15)))
        << "the viewer is still running 15 s after its parent died";
    for (pid_t host : HostPids()) {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
    }
    EXPECT_EQ(*code, 0);
    const std::string log = ViewerLog();
    EXPECT_NE(log.find(pipe_lines::kParentDisconnected), std::string::npos);
    EXPECT_NE(log.find(std::string("[TDesktopView] SIGTERM") + app_lines::kClosingOnSignal),
              std::string::npos);
    EXPECT_NE(log.find(ui_lines::kNotifyDisconnect), std::string::npos);

    // Closed cleanly: no journal left behind, and the file reads whole with its row.
    for (const char* leftover : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(dbDir / (std::string(kDbName) + leftover))) << leftover;
    HistoryDb db(dbDir / kDbName);
    EXPECT_EQ(db.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(db.Rows("SELECT Host_id FROM History"), std::vector<std::string>{kHostId});
}

TEST_F(FaultProcess, ACorruptHistoryDatabaseIsSetAsideAndTheSessionRuns) {
    const std::string garbage = RandomBytes(8192, 7);
    test::WriteFile(dbDir / kDbName, garbage);
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string log = ViewerLog();
    EXPECT_NE(log.find(store_lines::kRenamingCorrupted), std::string::npos);
    EXPECT_NE(log.find(store_lines::kEmptyDbCreated), std::string::npos);
    // The damaged file is kept, byte for byte, under a new name; a new database holds the session.
    int asideFound = 0;
    for (auto& f : fs::directory_iterator(dbDir)) {
        const std::string name = f.path().filename().string();
        if (name != kDbName && name.rfind(kDbName, 0) == 0 && name.find('-') == std::string::npos) {
            ++asideFound;
            EXPECT_TRUE(test::ReadFile(f.path()) == garbage) << name << " is not the damaged file";
        }
    }
    EXPECT_EQ(asideFound, 1);
    {
        HistoryDb db(dbDir / kDbName);
        EXPECT_TRUE(test::WaitFor([&] {
            return db.Rows("SELECT Host_id FROM History") == std::vector<std::string>{kHostId};
        }));
    }
    CloseAndExpectCodeZero();
}

TEST_F(FaultProcess, AnUnwritableHistoryDatabaseIsLeftAloneAndTheSessionRuns) {
    // An earlier session's database, then its folder made read-only for everyone, root too.
    {
        HistoryDb db(dbDir / kDbName, false);
        ASSERT_TRUE(
            db.Exec("CREATE TABLE History (id INTEGER PRIMARY KEY, Host_id NVARCHAR(15), "
                    "Host_screenw VARCHAR(10));"
                    "INSERT INTO History(Host_id) VALUES ('555000111')"));
    }
    const std::string before = test::ReadFile(dbDir / kDbName);
    Mount readOnly;
    if (!readOnly.ReadOnlyBind(dbDir))
        GTEST_SKIP() << readOnly.error();
    ASSERT_NE(::access((dbDir / "probe").c_str(), W_OK), 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    // The writes fail, each with its error line; nothing is set aside, the session carries on.
    EXPECT_TRUE(ViewerLogged(store_lines::kHistoryInsertError));
    const std::string log = ViewerLog();
    EXPECT_EQ(log.find(store_lines::kRenamingCorrupted), std::string::npos);
    EXPECT_EQ(test::ReadFile(dbDir / kDbName), before);
    EXPECT_EQ(OutCount("CONTOHOST"), 1u);
    CloseAndExpectCodeZero();
}

TEST_F(FaultProcess, ADownloadFolderThatFillsUpFailsTheFileAndTheSessionGoesOn) {
    // The viewer's downloads go to its temporary folder: a small filesystem of its own.
    const fs::path small = tmp.path() / "small";
    fs::create_directories(small);
    Mount tmpfs;
    if (!tmpfs.Tmpfs(small, 64))
        GTEST_SKIP() << "no small filesystem can be made here: " << tmpfs.error();
    const std::string big = RandomBytes(50'000'000, 1), little = RandomBytes(70'000, 2);
    test::WriteFile(hostFiles / "C/Shared/big.bin", big);
    test::WriteFile(hostFiles / "C/Shared/little.bin", little);
    ASSERT_NO_FATAL_FAILURE(Start({}, {{"TMPDIR", small.string()}}));
    const fs::path downloads = small / "OrvaneRemoteTemp";

    Send(R"({"command":"RECLFI","namefile":"C:\\Shared\\big.bin","filesize":"50000000"})");
    // Once the first bytes are down, the disk fills up under the transfer.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::error_code ec;
            for (auto& f : fs::directory_iterator(downloads, ec))
                if (f.path().extension() == ".qxpf")
                    return true;
            return false;
        },
        seconds(30)));
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(1 << 20, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return OutLineWith({R"("command":"FILETRANS")", "big.bin", R"("status":"ERROR")"});
        },
        seconds(30)))
        << Out();
    // Said to the operator's log and to the host; nothing under the final name.
    EXPECT_TRUE(test::WaitFor([&] {
        return AllViewerLogs().find("No space left on device") != std::string::npos;
    })) << "operator's log";
    EXPECT_TRUE(test::WaitFor([&] {
        return HostLogs().find(transfer_lines::kFileError) != std::string::npos;
    })) << HostLogs();
    EXPECT_FALSE(fs::exists(downloads / "big.bin"));

    // Space again: the next file comes whole, in the same session.
    fs::remove(small / "filler");
    Send(R"({"command":"RECLFI","namefile":"C:\\Shared\\little.bin","filesize":"70000"})");
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return OutLineWith(
                {R"("command":"FILETRANS")", "little.bin", R"("status":"COMPLETED")"});
        },
        seconds(30)))
        << Out();
    EXPECT_EQ(test::ReadFile(downloads / "little.bin"), little);
    EXPECT_EQ(OutCount("CONTOHOST"), 1u) << "the session was not interrupted";
    CloseAndExpectCodeZero();
}

}  // namespace
}  // namespace orvane
