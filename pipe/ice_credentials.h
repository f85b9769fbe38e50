#pragma once
// ICE server credentials travel from the parent scrambled: hexadecimal text,
// two digits a byte, each byte XOR-ed with the next byte of an 8-byte table
// that restarts every 8 bytes. The table is a setting shared with the parent:
// ORVANE_ICE_KEY, 16 hexadecimal digits, default 4F5256414E453137.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

using TIceKey = std::array<uint8_t, 8>;

inline constexpr std::string_view kIceKeyVariable = "ORVANE_ICE_KEY";
inline constexpr TIceKey kDefaultIceKey = {0x4F, 0x52, 0x56, 0x41, 0x4E, 0x45, 0x31, 0x37};

// The table in force: the variable when it holds 16 hex digits, else the default.
TIceKey IceKeyFromEnvironment(bool* fromDefaultAfterError = nullptr);

// Clear text from the scrambled form; nullopt when it is not hexadecimal.
std::optional<std::string> UnscrambleCredential(std::string_view hex, const TIceKey& key);

// The scrambled form of `clear` (upper-case hexadecimal).
std::string ScrambleCredential(std::string_view clear, const TIceKey& key);

}  // namespace orvane
