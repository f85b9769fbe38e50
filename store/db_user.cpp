/*
 * Keeps the user's local SQLCipher database: opening it with a password key, upgrading its schema,
 * and reading and writing history, configuration and per-host settings. The constructor calls
 * Open. Open first encrypts a plain SQLite file in place through EncryptPlainFile, then keys and
 * checks the file through OpenKeyed. On failure the constructor reads _openCode, the last SQLite
 * result code these methods store, to choose between leaving the file alone and renaming it aside
 * and starting empty. ConnectDB creates or migrates the tables. The other methods wrap one
 * statement each in TStatement and turn every failure into a false or empty result.
 */
#include "store/db_user.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/txtlog.h"
#include "store/store_log_lines.h"

namespace orvane {

namespace {

// One prepared statement with its bindings; finalised on scope exit.
class TStatement {
  public:
    // A statement that does not compile throws with SQLite's message. Every TStatement that exists
    // therefore has a prepared handle.
    TStatement(sqlite3* db, const std::string& sql) : _db(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(_stmt); }
    // SQLITE_TRANSIENT makes SQLite copy the text, so `v` may go away before Step runs. Each
    // binder returns the statement so bindings can be chained.
    TStatement& Text(const char* name, const std::string& v) {
        Check(sqlite3_bind_text(_stmt, Index(name), v.c_str(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    TStatement& Int(const char* name, int64_t v) {
        Check(sqlite3_bind_int64(_stmt, Index(name), v));
        return *this;
    }
    TStatement& Real(const char* name, double v) {
        Check(sqlite3_bind_double(_stmt, Index(name), v));
        return *this;
    }
    TStatement& Blob(const char* name, const std::string& v) {
        Check(sqlite3_bind_blob(_stmt, Index(name), v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there.
    bool Step() {
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error(sqlite3_errmsg(_db));
    }
    std::string ColumnText(int i) {
        const unsigned char* t = sqlite3_column_text(_stmt, i);
        // A NULL column reads as an empty string.
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    int64_t ColumnInt(int i) { return sqlite3_column_int64(_stmt, i); }

  private:
    // Names must carry their prefix as written in the SQL (":key"). A name the statement lacks
    // throws instead of being silently skipped.
    int Index(const char* name) {
        const int i = sqlite3_bind_parameter_index(_stmt, name);
        if (i == 0)
            throw std::runtime_error(std::string("no parameter ") + name);
        return i;
    }
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(_db));
    }
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

// Only a file at least 16 bytes long whose header equals the SQLite format 3 magic counts as
// plain. Any other header, or a shorter or empty file, goes straight to the keyed open.
bool IsPlainSqlite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() == 16 && std::memcmp(header, "SQLite format 3\0", 16) == 0;
}

// Local time as yyyymmdd_hhmmss. The constructor appends it to the database path with no
// separator, so each set-aside file gets its own name, unique down to the second.
std::string StampForFileName() {
    const LocalTime t = ToLocalTime(std::chrono::system_clock::now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// Quotes a text as an SQL string literal (only for the attach statement,
// which cannot take parameters for its key).
std::string Literal(const std::string& s) {
    // Doubles each single quote, so O'x becomes 'O''x'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// An unset or empty ORVANE_DB_PASSWORD falls back to the built-in value. The same password keys
// the file in OpenKeyed and the encrypted copy in EncryptPlainFile.
std::string TDBUser::Password() {
    const char* v = std::getenv("ORVANE_DB_PASSWORD");
    return v && *v ? v : "k7#Wq!m2Rz";
}

TDBUser::TDBUser(std::string folder) : _pathDB(std::move(folder)) {
    try {
        // Open returns false only after storing a result code in _openCode, and throws when the
        // file is missing and cannot be created. The throw lands in the catch below.
        if (!Open()) {
            const std::string path = FilePath();
            if (_openCode != SQLITE_NOTADB) {
                // Held by the parent past the wait, an I/O error, no access: the
                // file may be sound and is someone's history, so it stays as it is.
                GF_Log("[TDBUser.create] - the database cannot be read now (" +
                           std::string(sqlite3_errstr(_openCode)) +
                           "): left as it is, no history for this session",
                       true);
                return;
            }
            // Not readable with our password, or not a database: set it aside.
            GF_Log(
                "[TDBUser.create] - reading sqllite database error EFDException: file is not a "
                "database",
                true);
            GF_Log(store_lines::kRenamingCorrupted, true);
            std::error_code ec;
            // The error_code overload reports a failed rename without throwing. When the rename
            // fails, the second Open is skipped and the object stays without a database.
            std::filesystem::rename(path, path + StampForFileName(), ec);
            if (ec) {
                GF_Log("[TDBUser.create] - error: Error renaming file!", true);
            } else if (Open()) {
                GF_Log(store_lines::kEmptyDbCreated, true);
            }
        }
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDBUser.create] - generic Exception: ") + e.what(), true);
        // After any exception the handle is closed, so every later call sees no database and fails
        // or returns empty.
        Close();
    }
}

TDBUser::~TDBUser() {
    Close();
}

void TDBUser::Close() {
    // sqlite3_close_v2 defers the close until outstanding statements are finalised. _db is cleared
    // either way, so Close can run more than once.
    if (_db)
        sqlite3_close_v2(_db);
    _db = nullptr;
}

bool TDBUser::OpenKeyed(std::string& error) {
    // Any earlier handle is closed first, so OpenKeyed can run again after the corrupt file has
    // been renamed aside.
    Close();
    if (const int rc = sqlite3_open_v2(FilePath().c_str(), &_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        rc != SQLITE_OK) {
        _openCode = rc;
        error = _db ? sqlite3_errmsg(_db) : "cannot open";
        Close();
        return false;
    }
    const std::string password = Password();
    // The key is applied before the first read, and its result is not checked. A wrong key
    // surfaces at the probe query below instead.
    sqlite3_key(_db, password.data(), static_cast<int>(password.size()));
    // The parent may hold the file: wait for its locks rather than fail.
    sqlite3_busy_timeout(_db, 5000);
    // A wrong key or a foreign file shows at the first read.
    if (const int rc =
            sqlite3_exec(_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        _openCode = rc;
        error = sqlite3_errmsg(_db);
        Close();
        return false;
    }
    // Normal locking releases file locks after each transaction, and FULL synchronisation syncs on
    // every commit.
    sqlite3_exec(_db, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return true;
}

// sqlcipher_export copies every table and row of the plain file into the attached copy, which is
// keyed with Password(). The copy then replaces the original through rename.
bool TDBUser::EncryptPlainFile(std::string& error) {
    // A plain file (made by an older program) is encrypted in place, keeping its rows.
    const std::string path = FilePath();
    const std::string encrypted = path + ".encrypting";
    // A leftover copy from an earlier interrupted run is removed, so the export starts from a new
    // file.
    std::filesystem::remove(encrypted);
    sqlite3* plain = nullptr;
    // CREATE: the attached encrypted copy is a new file.
    if (const int rc = sqlite3_open_v2(path.c_str(), &plain,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        rc != SQLITE_OK) {
        _openCode = rc;
        error = plain ? sqlite3_errmsg(plain) : "cannot open";
        sqlite3_close_v2(plain);
        return false;
    }
    // ATTACH cannot take bound parameters for its file name or key, so both are quoted with
    // Literal.
    const std::string sql = "ATTACH DATABASE " + Literal(encrypted) + " AS encrypted KEY " +
                            Literal(Password()) +
                            "; SELECT sqlcipher_export('encrypted'); DETACH DATABASE encrypted;";
    char* message = nullptr;
    const int rc = sqlite3_exec(plain, sql.c_str(), nullptr, nullptr, &message);
    // The message from sqlite3_exec is copied into `error` before sqlite3_free releases it.
    if (rc != SQLITE_OK) {
        error = message ? message : "export failed";
        _openCode = rc;
    }
    sqlite3_free(message);
    sqlite3_close_v2(plain);
    if (rc != SQLITE_OK) {
        std::filesystem::remove(encrypted);
        return false;
    }
    // This overload throws filesystem_error on failure. Called from the constructor, that ends in
    // its generic catch with no open handle.
    std::filesystem::rename(encrypted, path);
    return true;
}

bool TDBUser::Open() {
    std::string error;
    // FilePath() is read for each check. A missing file skips encryption and is created by
    // OpenKeyed.
    if (std::filesystem::exists(FilePath()) && IsPlainSqlite(FilePath()) &&
        !EncryptPlainFile(error)) {
        GF_Log("[TDBUser.create] - cannot encrypt the plain database: " + error, true);
        return false;
    }
    if (OpenKeyed(error))
        return true;
    // A missing folder or no access is not a corrupt file: nothing to rename.
    if (!std::filesystem::exists(FilePath())) {
        // When OpenKeyed fails and no file exists, the folder could not be written. Throwing keeps
        // the constructor from renaming anything.
        GF_Log("[TDBUser.create] - generic Exception: " + error, true);
        throw std::runtime_error(error);
    }
    // The file exists but cannot be read. _openCode tells the constructor whether to leave it or
    // set it aside.
    return false;
}

bool TDBUser::Exec(const std::string& sql) {
    // False with no database or on any failure. Callers in ConnectDB ignore the result so that
    // later statements still run.
    return _db && sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TDBUser::ColumnExists(const std::string& table, const std::string& column) {
    try {
        TStatement s(_db, "SELECT COUNT(*) AS CNTREC FROM pragma_table_info('" + table +
                              "') WHERE name=:column_name ");
        s.Text(":column_name", column);
        return s.Step() && s.ColumnInt(0) > 0;
    } catch (...) {
        return false;
    }
}

bool TDBUser::TableExists(const std::string& table) {
    try {
        TStatement s(_db, "SELECT name FROM sqlite_master WHERE type=:type AND name=:tablename");
        s.Text(":type", "table").Text(":tablename", table);
        return s.Step();
    } catch (...) {
        return false;
    }
}

std::string TDBUser::ConnectDB() {
    if (!_db)
        return "TDBUser.ConnectDB - DB connection error no database";
    // Read before Configs is created below. That way the DBPatch row is written only when the
    // table did not exist yet.
    const bool firstInstallation = !TableExists("Configs");
    // Each statement on its own: one that fails does not stop the next.
    Exec(
        "CREATE TABLE IF NOT EXISTS Logs (Id INTEGER PRIMARY KEY, Dataora VARCHAR(20), msg TEXT "
        "NOT NULL, Code integer)");
    Exec("CREATE INDEX IF NOT EXISTS Logs_id ON Logs(id)");
    Exec(
        "CREATE TABLE IF NOT EXISTS Configs (Key VARCHAR(100), SValue NVARCHAR(255), NValue double "
        ")");
    Exec("CREATE TABLE IF NOT EXISTS PCAlias (IdRemote VARCHAR(9), Alias NVARCHAR(255) )");
    // A History table without Host_screenw is dropped with its rows and created again with the
    // current columns. When History does not exist yet, the DROP IF EXISTS does nothing.
    const std::string history =
        std::string(ColumnExists("History", "Host_screenw") ? ""
                                                            : " DROP TABLE IF EXISTS History; ") +
        " CREATE TABLE IF NOT EXISTS History (id INTEGER PRIMARY KEY, Host_id NVARCHAR(15), "
        " Host_computername NVARCHAR(255), Host_computerdescr NVARCHAR(255), "
        " Host_companyorganization NVARCHAR(255), Host_password NVARCHAR(255),"
        " Host_ip VARCHAR(30),Host_lanip VARCHAR(30),Host_language NVARCHAR(30),"
        " Host_country NVARCHAR(10), Host_osversion NVARCAHR(100), Host_username NVARCHAR(100),"
        " Host_versionremote VARCHAR(19), Host_screenw VARCHAR(10), Host_screenh VARCHAR(10),"
        "  Last_connection_datetime VARCHAR(14), "
        " Last_connection_pid VARCHAR(10),"
        " Last_connection_duration BIGINT, screenshot BLOB )";
    Exec(history);
    Exec(
        "CREATE TABLE IF NOT EXISTS History_Control (id INTEGER PRIMARY KEY AUTOINCREMENT,  "
        "Control_id NVARCHAR(15),  "
        "Control_username NVARCHAR(255),  Control_computername NVARCHAR(255),  "
        "Control_computerdescr NVARCHAR(255), "
        "Control_companyorganization NVARCHAR(255),  Control_ip VARCHAR(30), Control_lanip "
        "VARCHAR(30), "
        "Control_country NVARCHAR(10),  Control_versionremote VARCHAR(19),  Action_datetime "
        "VARCHAR(14),  "
        "Action_description VARCHAR(50) )");
    Exec("CREATE INDEX IF NOT EXISTS History_id ON History(id)");
    Exec("CREATE INDEX IF NOT EXISTS History_host_id ON History(Host_id)");
    Exec(
        "CREATE INDEX IF NOT EXISTS History_last_connection_datetime_idx ON "
        "History(Last_connection_datetime)");
    Exec(
        "CREATE TABLE IF NOT EXISTS HostsConfigs (Host VARCHAR(9), Key VARCHAR(100), SValue "
        "NVARCHAR(255) )");
    Exec("CREATE INDEX IF NOT EXISTS HostsConfigs_idRemote_Key_idx ON HostsConfigs(Host,Key)");
    if (firstInstallation) {
        try {
            TStatement s(_db,
                         "INSERT INTO Configs(Key,SValue,NValue) VALUES (:key,:svalue,:nvalue)");
            // DBPatch is written as "2" with the number 2. The insert happens only on a first
            // installation, and a failure is ignored.
            s.Text(":key", "DBPatch").Text(":svalue", "2").Real(":nvalue", 2);
            s.Step();
        } catch (...) {
        }
    }
    Exec(
        "CREATE TABLE IF NOT EXISTS Tokens (  Username NVARCHAR(100),  Token VARCHAR(200),  "
        "Validity BIGINT )");
    Exec(
        "CREATE TABLE IF NOT EXISTS InviteToSession (  id uniqueidentifier PRIMARY KEY,  code "
        "NVARCHAR(1000), note "
        "NVARCHAR(250),  remoteIdFrom VARCHAR(15),  dtScad VARCHAR(14),  arrivalDate VARCHAR(14),  "
        "viewed INTEGER, "
        "allowFileSharing VARCHAR(2),  allowOnlyVieving VARCHAR(2),  shareClipboard VARCHAR(2),  "
        "needApprovation "
        "VARCHAR(2) ) ");
    Exec(
        "CREATE TABLE IF NOT EXISTS connection_restrictions (  idremote VARCHAR(15),  idip "
        "VARCHAR(64),  access "
        "INTEGER )");
    Exec("CREATE INDEX IF NOT EXISTS uidx_InviteToSession_id ON InviteToSession(id)");
    Exec("CREATE INDEX IF NOT EXISTS uidx_InviteToSession_dtScad ON InviteToSession(dtScad)");
    Exec("CREATE INDEX IF NOT EXISTS uidx_InviteToSession_viewed ON InviteToSession(viewed)");
    // A key counts as present only when its SValue reads non-empty. A missing key, a read error or
    // an empty stored text all lead to the insert.
    auto defaultSetting = [&](const char* key, const char* insert) {
        if (GetConfigValueS(key).empty())
            Exec(insert);
    };
    defaultSetting("WindowsNotifications",
                   "INSERT INTO Configs(Key,SValue,NValue) VALUES ('WindowsNotifications','1',1) ");
    defaultSetting("PromoNotifications",
                   "INSERT INTO Configs(Key,SValue,NValue) VALUES ('PromoNotifications','1',1) ");
    defaultSetting(
        "AllowRemoveDesktopBackground",
        "INSERT INTO Configs(Key,SValue,NValue) VALUES ('AllowRemoveDesktopBackground','1',1) ");
    // Runs after History is created above, so a table rebuilt there also gains mac_address.
    if (!ColumnExists("History", "mac_address"))
        Exec("ALTER TABLE History ADD COLUMN mac_address NVARCHAR(100) ");
    defaultSetting("NotShareClipboardd",
                   "INSERT INTO Configs(Key,SValue,NValue) VALUES ('NotShareClipboardd','0',0) ");
    const std::pair<const char*, const char*> inviteColumns[] = {
        {"allowFileSharing",
         " ALTER TABLE InviteToSession ADD COLUMN allowFileSharing VARCHAR(2) DEFAULT '1' "},
        {"allowOnlyVieving",
         " ALTER TABLE InviteToSession ADD COLUMN allowOnlyVieving VARCHAR(2) DEFAULT '0' "},
        {"shareClipboard",
         " ALTER TABLE InviteToSession ADD COLUMN shareClipboard VARCHAR(2)  DEFAULT '1' "},
        {"needApprovation",
         " ALTER TABLE InviteToSession ADD COLUMN needApprovation VARCHAR(2)  DEFAULT '1' "},
    };
    // Tables created by the statement above already have these columns. Older tables get them
    // added, and the DEFAULT fills the existing rows.
    for (const auto& [column, alter] : inviteColumns)
        if (!ColumnExists("InviteToSession", column))
            Exec(alter);
    // An empty string means the schema step ran. Only a missing database yields a message.
    return {};
}

bool TDBUser::InsertHistoryHostConnection(const THistoryValues& v) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        // Existing rows for this Host_id are deleted first, so this path leaves one row per host
        // id holding the latest connection.
        TStatement del(_db, "DELETE FROM History WHERE Host_id=:host_id");
        del.Text(":host_id", v.hostId);
        del.Step();
        TStatement s(
            _db,
            "INSERT INTO History(Host_id, Host_computername,  Host_computerdescr, "
            "Host_companyorganization, "
            "Host_password, Host_ip,Host_lanip,Host_language , Host_country , Host_osversion,  "
            "Host_username, "
            "Host_versionremote, Host_screenw, Host_screenh ,  Last_connection_datetime , "
            "Last_connection_pid, "
            "Last_connection_duration, mac_address) VALUES (:host_id, :host_computername,  "
            ":host_computerdescr, :host_companyorganization, :host_password, :host_ip,:host_lanip,"
            ":host_language, :host_country , :host_osversion, :host_username, :host_versionremote, "
            ":host_screenw, :host_screenh, :last_connection_datetime,  :last_connection_pid, "
            ":last_connection_duration, :mac_address)");
        s.Text(":host_id", v.hostId)
            .Text(":host_computername", v.computerName)
            .Text(":host_computerdescr", v.computerDescr)
            .Text(":host_companyorganization", v.organization)
            .Text(":host_password", v.password)
            .Text(":host_ip", v.publicIp)
            .Text(":host_lanip", v.lanIp)
            .Text(":host_language", v.language)
            .Text(":host_country", v.country)
            .Text(":host_osversion", v.osVersion)
            .Text(":host_username", v.userName)
            .Text(":host_versionremote", v.versionRemote)
            .Text(":host_screenw", v.screenWidth)
            .Text(":host_screenh", v.screenHeight)
            .Text(":last_connection_datetime", v.lastConnectionDateTime)
            .Text(":last_connection_pid", v.lastConnectionPid)
            .Int(":last_connection_duration", v.duration)
            .Text(":mac_address", v.macAddress);
        s.Step();
        return true;
    } catch (const std::exception& e) {
        // Any failure, including a missing database, is logged and reported as false.
        GF_Log(std::string(store_lines::kHistoryInsertError) + e.what(), true);
        return false;
    }
}

bool TDBUser::UpdateConnectionDuration(const std::string& hostId, int64_t seconds) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        TStatement s(_db,
                     "UPDATE History SET Last_connection_duration=:last_connection_duration WHERE "
                     "Host_id=:host_id");
        s.Int(":last_connection_duration", seconds).Text(":host_id", hostId);
        s.Step();
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDBUser.UpdateConnectionDuration] EX ") + e.what(), true);
        return false;
    }
}

bool TDBUser::UpdateHystory(const std::string& hostId, int64_t seconds, const std::string& bitmap,
                            int width, int height) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        // A duration below one second keeps the stored duration. With seconds 0 only the
        // screenshot and size change, while with 125 the duration becomes 125.
        const bool withDuration = seconds >= 1;
        TStatement s(
            _db, withDuration
                     ? "UPDATE History SET Last_connection_duration=:last_connection_duration, "
                       "screenshot=:screenshot, Host_screenw=:host_screenw, "
                       "Host_screenh=:host_screenh  WHERE "
                       "Host_id=:host_id"
                     : "UPDATE History SET screenshot=:screenshot, Host_screenw=:host_screenw,  "
                       "Host_screenh=:host_screenh WHERE Host_id=:host_id");
        // The duration is bound only when the chosen statement has that parameter, since Index
        // throws for a name a statement lacks.
        if (withDuration)
            s.Int(":last_connection_duration", seconds);
        s.Blob(":screenshot", bitmap)
            .Text(":host_screenw", std::to_string(width))
            .Text(":host_screenh", std::to_string(height))
            .Text(":host_id", hostId);
        s.Step();
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDBUser.UpdateHystory] EX ") + e.what(), true);
        return false;
    }
}

bool TDBUser::SetConfigValue(const std::string& key, const std::string& text, double number) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        TStatement count(_db, "SELECT COUNT(*) AS N FROM Configs WHERE Key=:key");
        count.Text(":key", key);
        // Counting first chooses between update and insert. An update changes every row with this
        // key.
        const bool exists = count.Step() && count.ColumnInt(0) > 0;
        TStatement s(
            _db, exists ? "UPDATE Configs SET SValue=:svalue, NValue=:nvalue  WHERE Key=:key"
                        : "INSERT INTO Configs(Key,SValue,NValue) VALUES (:key,:svalue,:nvalue)");
        s.Text(":key", key).Text(":svalue", text).Real(":nvalue", number);
        s.Step();
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDBUser.SetConfigValue] EX ") + e.what(), true);
        return false;
    }
}

std::string TDBUser::GetConfigValueS(const std::string& key) {
    try {
        // Returns empty without logging for a missing database, an error, no row or a NULL value.
        // ConnectDB relies on this silence for its default settings.
        if (!_db)
            return {};
        TStatement s(_db, "SELECT SValue FROM Configs WHERE Key=:key ");
        s.Text(":key", key);
        // With duplicate keys, the first row SQLite returns is used.
        return s.Step() ? s.ColumnText(0) : std::string();
    } catch (...) {
        return {};
    }
}

std::string TDBUser::GetHostConfigValueS(const std::string& host, const std::string& key) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        TStatement s(_db, "SELECT SValue FROM HostsConfigs WHERE Host=:host AND Key=:key ");
        s.Text(":host", host).Text(":key", key);
        return s.Step() ? s.ColumnText(0) : std::string();
    } catch (const std::exception& e) {
        // Unlike GetConfigValueS, failures here are logged before returning empty.
        GF_Log(std::string("[TDBUser.GetHostConfigValueS] EX ") + e.what(), true);
        return {};
    }
}

bool TDBUser::SetHostConfigValue(const std::string& host, const std::string& key,
                                 const std::string& text) {
    try {
        if (!_db)
            throw std::runtime_error("no database");
        TStatement count(_db,
                         "SELECT COUNT(*) AS N FROM HostsConfigs WHERE Host=:host AND Key=:key ");
        count.Text(":host", host).Text(":key", key);
        const bool exists = count.Step() && count.ColumnInt(0) > 0;
        TStatement s(
            _db,
            exists ? "UPDATE HostsConfigs SET SValue=:svalue WHERE Host=:host AND Key=:key"
                   : "INSERT INTO HostsConfigs(Host, Key, SValue ) VALUES (:Host, :key, :svalue )");
        // The host parameter is spelled ":host" in the update and ":Host" in the insert. The bound
        // name follows the chosen statement, because Index throws on a name the statement does not
        // have.
        s.Text(exists ? ":host" : ":Host", host).Text(":key", key).Text(":svalue", text);
        s.Step();
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDBUser.SetHostConfigValue] EX ") + e.what(), true);
        return false;
    }
}

}  // namespace orvane
