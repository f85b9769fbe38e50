#pragma once
// The rules of the viewer's dialogs that need no window: text limits, the
// group list's bound, the domain in a user name. Qt-free.

#include <cstddef>
#include <string>

namespace orvane {

// The session note holds at most this many characters.
inline constexpr std::size_t kSessionNoteMaxChars = 1000;
// The group dialog shows at most this many groups; the rest are dropped.
inline constexpr std::size_t kMaxGroupsShown = 1000;

// Characters (code points) in UTF-8 text; a stray byte counts as one.
std::size_t Utf8CharCount(const std::string& text);

// The part of `inserted` that fits into a text of `existingChars` characters
// without passing `maxChars`: its first whole characters, possibly none.
std::string LimitInsertion(std::size_t existingChars, const std::string& inserted,
                           std::size_t maxChars = kSessionNoteMaxChars);

// "domain\user" -> user "user", domain "domain" (split at the first
// backslash); anything else is the user name alone.
struct TDomainUser {
    std::string User;
    std::string Domain;
};
TDomainUser SplitDomainUser(const std::string& name);

// A group name from the parent made fit for one line of a list: line breaks,
// tabs and other control characters become blanks.
std::string OneLine(const std::string& text);

}  // namespace orvane
