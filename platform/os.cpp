/*
 * Answers process, user and folder questions from the environment, the password database, /proc
 * and the XDG user-dirs file. HomeDir is the base that the data and desktop queries fall back on.
 * Folders taken from the environment pass through AbsoluteEnv and StripTrailingSlashes, so a
 * relative value is ignored and an answer carries no trailing slash, except that a bare "/" is
 * kept.
 */
#include "platform/os.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace orvane::platform {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG allows only absolute paths in its variables; a relative one is ignored.
std::string AbsoluteEnv(const char* name) {
    std::string v = Env(name);
    return (!v.empty() && v.front() == '/') ? v : std::string();
}

std::string StripTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

}  // namespace

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}

uint32_t SessionId() {
    std::ifstream in("/proc/self/sessionid");
    unsigned long long id = 0;
    // A missing file or unparsable content makes the extraction fail, so an unknown session reads
    // as 0.
    if (!(in >> id))
        return 0;
    // 4294967295 is the kernel's "no session" marker.
    if (id >= 0xFFFFFFFFull)
        return 0;
    return static_cast<uint32_t>(id);
}

std::string UserName() {
    std::string name;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    // getpwuid_r writes the entry's strings into buf; a null result means no entry for the
    // effective uid, and $USER is then used instead.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && pw.pw_name)
        name = pw.pw_name;
    if (name.empty())
        name = Env("USER");
    if (name.size() > 256)
        name.resize(256);
    return name;
}

std::string HomeDir() {
    // $HOME wins over the password database, so an environment that sets it steers every folder
    // derived from HomeDir.
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return StripTrailingSlashes(home);
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && pw.pw_dir)
        return StripTrailingSlashes(pw.pw_dir);
    return {};
}

std::string DataHomeDir() {
    std::string dir = AbsoluteEnv("XDG_DATA_HOME");
    if (!dir.empty())
        return StripTrailingSlashes(dir);
    std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string DesktopDir() {
    const std::string home = HomeDir();
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty())
        config = home + "/.config";
    if (!config.empty()) {
        // Lines look like: XDG_DESKTOP_DIR="$HOME/Desktop"
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        constexpr std::string_view key = "XDG_DESKTOP_DIR=";
        while (std::getline(in, line)) {
            // rfind at position 0 is a prefix test, so only lines that begin with the key match,
            // and commented lines starting with '#' are passed over.
            if (line.rfind(key, 0) != 0)
                continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.rfind("$HOME", 0) == 0) {
                if (home.empty())
                    return {};
                // substr(5) drops the five characters of "$HOME", so "$HOME/Desktop" becomes home
                // + "/Desktop".
                value = home + value.substr(5);
            }
            if (!value.empty() && value.front() == '/')
                return StripTrailingSlashes(value);
            // The first line with the key decides; a value that is still not absolute ends the
            // search, and the default below is used.
            break;
        }
    }
    return home.empty() ? std::string() : home + "/Desktop";
}

std::string TempDir() {
    std::string dir = AbsoluteEnv("TMPDIR");
    return dir.empty() ? std::string("/tmp") : StripTrailingSlashes(dir);
}

std::string WithTrailingSlash(std::string dir) {
    if (dir.empty())
        return dir;
    // "/usr//" becomes "/usr/", and "///" is cut down to "/" and gets no second slash.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir != "/")
        dir += '/';
    return dir;
}

}  // namespace orvane::platform
