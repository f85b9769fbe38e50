#pragma once
// Process, user and folder queries. Each answers 0 or an empty string when the
// system cannot tell; none of them throws.

#include <cstdint>
#include <string>

namespace orvane::platform {

uint32_t ProcessId();

// The login session of this process (the audit session id), 0 when the system
// keeps none for it.
uint32_t SessionId();

// The account name, at most 256 characters.
std::string UserName();

// Per-user application data ($XDG_DATA_HOME, else ~/.local/share), without a
// trailing slash.
std::string DataHomeDir();

// The user's desktop folder as the XDG user-dirs name it (~/Desktop by default).
std::string DesktopDir();

// $TMPDIR, else /tmp.
std::string TempDir();

// The folder with exactly one "/" at its end; an empty folder stays empty.
std::string WithTrailingSlash(std::string dir);

// $HOME, else the account's home from the password database.
std::string HomeDir();

}  // namespace orvane::platform
