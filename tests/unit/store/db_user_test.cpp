/*
 * Tests the encrypted per-user store against a real file in a temporary folder. A fixture points
 * the global log at a file in that folder. Each test drives TDBUser through its constructor,
 * ConnectDB and its insert, update and config calls, then reads the file back with the engine,
 * once with the key from TDBUser::Password and once without. A read without the key has to fail,
 * which shows the file is encrypted. Other tests prepare the file first, as a plain database, junk
 * bytes, a file held under an exclusive lock, a folder in its place or a missing parent folder.
 * They then check what the store keeps, sets aside or leaves alone, and what it logs.
 */
#include "store/db_user.h"
#include "store/store_log_lines.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>

#include "app/settings.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// Reads one value with the engine directly, with or without the key.
std::string Query(const std::string& file, const std::string& sql, bool withKey) {
    // The file is opened read-only so that a check cannot change the file under test. An open
    // failure returns a marker that no assertion expects.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "open failed";
    // Without the key the encrypted header cannot be read, so prepare fails and the result stays
    // "error". Tests rely on this to prove the file is encrypted.
    if (withKey) {
        const std::string pw = TDBUser::Password();
        sqlite3_key(db, pw.data(), static_cast<int>(pw.size()));
    }
    sqlite3_stmt* s = nullptr;
    // There are three outcomes. Prepare failing gives "error", no row or a NULL value gives "",
    // and otherwise the first column's text is returned. A count of zero therefore reads as "0",
    // not "".
    std::string out = "error";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        } else if (rc == SQLITE_DONE) {
            out = "";
        }
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return out;
}

// Seeds the file as an unencrypted database by running the statements without a key. Results are
// not checked, so a failing statement shows only in later assertions.
void PlainDatabase(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Each test gets its own temporary folder and a fresh global log in it. TearDown resets GV_Log so
// that no test writes into another test's folder.
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        GV_Log = std::make_unique<TTxtFileLog>(tmp.dir() + "program", ".log", false);
    }
    void TearDown() override { GV_Log.reset(); }
    std::string File() const { return tmp.dir() + TDBUser::kFileName; }
    std::string Log() {
        // Waits up to 10 s so that lines the store has written are on disk before the log is read.
        GV_Log->Flush(std::chrono::seconds(10));
        return test::ReadFile(tmp.dir() + "program.log");
    }
    // Only the host id and the computer name vary. The other fields are fixed so a test can check
    // one of them, such as mac_address, after a round trip.
    TDBUser::THistoryValues Row(const std::string& host, const std::string& name) {
        TDBUser::THistoryValues v;
        v.hostId = host;
        v.computerName = name;
        v.lastConnectionDateTime = "20261213101500";
        v.lastConnectionPid = "4242";
        v.macAddress = "aa:bb";
        return v;
    }
    test::TempDir tmp;
};

TEST_F(Store, ANewFileIsEncryptedWithTheFullSchemaAndDefaults) {
    {
        // The scope closes TDBUser before the file is read directly, so all of its writes are
        // finished.
        TDBUser db(tmp.dir());
        ASSERT_TRUE(db.Opened());
        EXPECT_EQ(db.ConnectDB(), "");
        ASSERT_TRUE(db.InsertHistoryHostConnection(Row("123456789", "srv")));
    }
    // An unencrypted file starts with the 16-byte text "SQLite format 3" plus a zero byte, so an
    // encrypted file's header must differ from it.
    const std::string header = test::ReadFile(File()).substr(0, 16);
    EXPECT_NE(header, std::string("SQLite format 3\0", 16));
    // Without the key even sqlite_master cannot be read.
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM sqlite_master", false), "error");
    EXPECT_EQ(Query(File(), "SELECT SValue FROM Configs WHERE Key='DBPatch'", true), "2");
    for (const char* key :
         {"WindowsNotifications", "PromoNotifications", "AllowRemoveDesktopBackground"})
        EXPECT_EQ(
            Query(File(), std::string("SELECT SValue FROM Configs WHERE Key='") + key + "'", true),
            "1");
    EXPECT_EQ(Query(File(), "SELECT SValue FROM Configs WHERE Key='NotShareClipboardd'", true),
              "0");
    EXPECT_EQ(Query(File(), "SELECT mac_address FROM History WHERE Host_id='123456789'", true),
              "aa:bb");
    // Each listed table must appear in the schema when it is read with the key.
    for (const char* table : {"Logs", "PCAlias", "History_Control", "HostsConfigs", "Tokens",
                              "InviteToSession", "connection_restrictions"})
        EXPECT_EQ(
            Query(File(), std::string("SELECT name FROM sqlite_master WHERE name='") + table + "'",
                  true),
            table);
}

TEST_F(Store, OneRowPerHostAndDurationsAndThumbnails) {
    TDBUser db(tmp.dir());
    db.ConnectDB();
    // Two inserts for host "1" leave one row holding the later name, so an insert for a known host
    // replaces its row.
    ASSERT_TRUE(db.InsertHistoryHostConnection(Row("1", "first")));
    ASSERT_TRUE(db.InsertHistoryHostConnection(Row("1", "second")));
    ASSERT_TRUE(db.InsertHistoryHostConnection(Row("2", "other")));
    // The screenshot contains a zero byte. A stored length of 4 shows it is kept whole and not cut
    // at that byte.
    EXPECT_TRUE(db.UpdateHystory("1", 0, std::string("BM\0\1", 4), 1280, 720));
    // Overwrites the 0 passed with the screenshot, so the row reads 42. Host "2" reads 7, which
    // shows that UpdateHystory stores its duration argument too.
    EXPECT_TRUE(db.UpdateConnectionDuration("1", 42));
    EXPECT_TRUE(db.UpdateHystory("2", 7, "BMxx", 800, 600));
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM History WHERE Host_id='1'", true), "1");
    EXPECT_EQ(Query(File(), "SELECT Host_computername FROM History WHERE Host_id='1'", true),
              "second");
    EXPECT_EQ(Query(File(), "SELECT Last_connection_duration FROM History WHERE Host_id='1'", true),
              "42");
    EXPECT_EQ(Query(File(), "SELECT length(screenshot) FROM History WHERE Host_id='1'", true), "4");
    EXPECT_EQ(Query(File(), "SELECT Host_screenw FROM History WHERE Host_id='1'", true), "1280");
    EXPECT_EQ(Query(File(), "SELECT Last_connection_duration FROM History WHERE Host_id='2'", true),
              "7");
}

TEST_F(Store, ValuesWithQuotesOrSqlRoundTrip) {
    TDBUser db(tmp.dir());
    db.ConnectDB();
    // Holds a backslash, both kinds of quote and an SQL tail. Reading it back unchanged, with
    // History still present, shows the value is stored as data and never run.
    const std::string nasty = "C:\\it's \"here\"'); DROP TABLE History; --";
    ASSERT_TRUE(db.SetHostConfigValue("1", "BrowserLastDirectiory", nasty));
    EXPECT_EQ(db.GetHostConfigValueS("1", "BrowserLastDirectiory"), nasty);
    // A second set for the same host and key replaces the first value.
    ASSERT_TRUE(db.SetHostConfigValue("1", "BrowserLastDirectiory", "second"));
    EXPECT_EQ(db.GetHostConfigValueS("1", "BrowserLastDirectiory"), "second");
    ASSERT_TRUE(db.SetConfigValue("BrowserLastDirectiory", nasty, 0));
    EXPECT_EQ(db.GetConfigValueS("BrowserLastDirectiory"), nasty);
    EXPECT_EQ(Query(File(), "SELECT name FROM sqlite_master WHERE name='History'", true),
              "History");
}

TEST_F(Store, AnOldHistoryTableIsReplacedAndAPlainFileEncrypted) {
    // The seeded History lacks the current columns, while Configs has a row of its own.
    PlainDatabase(File(),
                  "CREATE TABLE History (id INTEGER PRIMARY KEY, Host_id NVARCHAR(15));"
                  "INSERT INTO History(Host_id) VALUES ('old');"
                  "CREATE TABLE Configs (Key VARCHAR(100), SValue NVARCHAR(255), NValue double );"
                  "INSERT INTO Configs VALUES ('Kept','yes',1);");
    TDBUser db(tmp.dir());
    ASSERT_TRUE(db.Opened());
    db.ConnectDB();
    // History is empty afterwards, so the old table was replaced. The Configs row survives, and
    // the whole file now needs the key.
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM History", true), "0");
    EXPECT_EQ(Query(File(), "SELECT SValue FROM Configs WHERE Key='Kept'", true), "yes");
    // Not a first installation: no DBPatch row.
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM Configs WHERE Key='DBPatch'", true), "0");
    EXPECT_EQ(Query(File(), "SELECT count(*) FROM sqlite_master", false), "error");
}

TEST_F(Store, ACorruptFileIsSetAsideAndReplaced) {
    // 4096 bytes of one repeated value is not a database, so the store renames it aside and
    // creates an empty one in its place.
    test::WriteFile(File(), std::string(4096, '\x5a'));
    TDBUser db(tmp.dir());
    ASSERT_TRUE(db.Opened());
    EXPECT_EQ(db.ConnectDB(), "");
    int asides = 0;
    // Counts files whose name is kFileName followed by "2". Exactly one must exist.
    for (auto& f : std::filesystem::directory_iterator(tmp.path()))
        if (f.path().filename().string().rfind(std::string(TDBUser::kFileName) + "2", 0) == 0)
            ++asides;
    EXPECT_EQ(asides, 1);
    const std::string log = Log();
    EXPECT_NE(log.find(store_lines::kRenamingCorrupted), std::string::npos);
    EXPECT_NE(log.find(store_lines::kEmptyDbCreated), std::string::npos);
}

// Only a file that is not a database is set aside: one the parent holds
// locked past the wait, or one that cannot be opened, is someone's history and
// stays as it is, logged, and the session goes on without a database.
TEST_F(Store, ALockOrAnOpenErrorLeavesTheFileAlone) {
    {
        // The first session writes a row and closes, so that the holder below can take the lock.
        TDBUser first(tmp.dir());
        first.ConnectDB();
        ASSERT_TRUE(first.InsertHistoryHostConnection(Row("77", "kept")));
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &holder), SQLITE_OK);
    const std::string pw = TDBUser::Password();
    sqlite3_key(holder, pw.data(), static_cast<int>(pw.size()));
    // BEGIN EXCLUSIVE keeps the lock until ROLLBACK, so the next TDBUser meets a locked file.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        TDBUser locked(tmp.dir());  // waits its 5 s for the lock, then gives up
        EXPECT_FALSE(locked.Opened());
        // With no database the insert fails.
        EXPECT_FALSE(locked.InsertHistoryHostConnection(Row("78", "lost")));
    }
    // The lock is released before the direct read, so Query sees the untouched row.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_NE(Log().find("[TDBUser.create] - the database cannot be read now (database is locked): "
                         "left as it is"),
              std::string::npos);
    EXPECT_EQ(Query(File(), "SELECT Host_computername FROM History WHERE Host_id='77'", true),
              "kept");

    // A folder where the file should be: it cannot be opened, and is not renamed.
    test::TempDir other;
    // A directory with the store's file name cannot be opened as a database.
    std::filesystem::create_directories(other.dir() + TDBUser::kFileName);
    TDBUser cannotOpen(other.dir());
    EXPECT_FALSE(cannotOpen.Opened());
    EXPECT_TRUE(std::filesystem::is_directory(other.dir() + TDBUser::kFileName));
    int entries = 0;
    for ([[maybe_unused]] auto& f : std::filesystem::directory_iterator(other.path()))
        ++entries;
    // The only entry is that directory, so nothing was renamed or created beside it.
    EXPECT_EQ(entries, 1);

    // The session goes on: once the lock is gone, the next session reads the file.
    TDBUser again(tmp.dir());
    EXPECT_TRUE(again.Opened());
}

TEST_F(Store, AMissingFolderLeavesTheSessionWithoutADatabase) {
    // The folder does not exist. Nothing is created, ConnectDB returns a message, calls fail or
    // return empty, and the failed insert is logged.
    TDBUser db(tmp.dir() + "missing/");
    EXPECT_FALSE(db.Opened());
    EXPECT_NE(db.ConnectDB(), "");
    EXPECT_FALSE(db.InsertHistoryHostConnection(Row("1", "x")));
    EXPECT_EQ(db.GetHostConfigValueS("1", "k"), "");
    EXPECT_NE(Log().find(store_lines::kHistoryInsertError), std::string::npos);
}

}  // namespace
}  // namespace orvane
