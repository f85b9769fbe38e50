#pragma once
// One JSON document from outside (the parent, a host, a file) read into a
// value, with its nesting bounded: writing a value back out walks it
// recursively, so a document nested 100 000 deep would end the process on
// its first dump. No exception is thrown for a bad text (a misbehaving peer
// may send many, and a throw per line is costly).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// Objects and arrays inside one another: far above what any message of the
// protocol uses (four), far below what the stack holds.
inline constexpr int kMaxJsonDepth = 32;

// Parses `text` into `out`. A text that is not JSON, or is nested deeper than
// `maxDepth`, gives false and in `error` where and what went wrong: never the
// text itself, which may carry a password.
bool ParseJsonBounded(std::string_view text, nlohmann::ordered_json& out, std::string& error,
                      int maxDepth = kMaxJsonDepth);

// The same as a value: a discarded one when `text` is not JSON or too deep.
nlohmann::ordered_json ParseJsonOrDiscarded(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace orvane
