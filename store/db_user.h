#pragma once
// The local history database shared with the parent application: one
// encrypted SQLite file ("orvane_remote_db.s3db") holding the connection
// history, durations, thumbnails and a few settings. Every statement binds
// its values; a failing statement is logged and the session goes on.

#include <cstdint>
#include <string>

struct sqlite3;

namespace orvane {

class TDBUser {
  public:
    static constexpr const char* kFileName = "orvane_remote_db.s3db";
    // ORVANE_DB_PASSWORD, else the password the parent application uses.
    static std::string Password();

    // Opens (and if needed encrypts, or replaces when it cannot be read) the
    // database in `folder` (with its trailing "/").
    explicit TDBUser(std::string folder);
    ~TDBUser();
    TDBUser(const TDBUser&) = delete;
    TDBUser& operator=(const TDBUser&) = delete;

    const std::string& GetPathDB() const { return _pathDB; }
    std::string FilePath() const { return _pathDB + kFileName; }
    bool Opened() const { return _db != nullptr; }

    // Runs the schema list; empty text or "TDBUser.ConnectDB - DB connection error " + message.
    std::string ConnectDB();

    struct THistoryValues {
        std::string hostId, computerName, computerDescr, organization, password, publicIp, lanIp,
            language, country, osVersion, userName, versionRemote, screenWidth, screenHeight,
            lastConnectionDateTime, lastConnectionPid;
        int64_t duration = 0;
        std::string macAddress;
    };
    // One row per host: the old one is deleted first.
    bool InsertHistoryHostConnection(const THistoryValues& v);
    bool UpdateConnectionDuration(const std::string& hostId, int64_t seconds);
    // The thumbnail is a bitmap file image; the duration is written only from 1 s on.
    bool UpdateHystory(const std::string& hostId, int64_t seconds, const std::string& bitmap,
                       int width, int height);
    bool SetConfigValue(const std::string& key, const std::string& text, double number);
    std::string GetConfigValueS(const std::string& key);
    std::string GetHostConfigValueS(const std::string& host, const std::string& key);
    bool SetHostConfigValue(const std::string& host, const std::string& key,
                            const std::string& text);

  private:
    bool Open();
    bool OpenKeyed(std::string& error);
    bool EncryptPlainFile(std::string& error);
    bool Exec(const std::string& sql);
    bool ColumnExists(const std::string& table, const std::string& column);
    bool TableExists(const std::string& table);
    void Close();

    std::string _pathDB;
    sqlite3* _db = nullptr;
    // The result code of the last failed open: only SQLITE_NOTADB means the
    // file is not ours to read (a lock or an I/O error passes).
    int _openCode = 0;
};

}  // namespace orvane
