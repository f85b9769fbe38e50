#pragma once
// Lines of the history database's log that tests wait for or look up: each is
// written from here, so a reworded line changes both ends at once.

namespace orvane::store_lines {

// A database that cannot be opened with its key is set aside and replaced by an empty one.
inline constexpr const char* kRenamingCorrupted =
    "[TDBUser.create] - try to rename corrupted database: ";
inline constexpr const char* kEmptyDbCreated = "[TDBUser.create] - new empty db created: ";
inline constexpr const char* kHistoryInsertError = "[TDBUser.InsertHistoryHostConnection] error: ";

}  // namespace orvane::store_lines
