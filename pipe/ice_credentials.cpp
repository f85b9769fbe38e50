/*
 * Reads the 8-byte XOR table from the environment and applies it to ICE credentials both ways;
 * scrambling and then unscrambling with the same table gives back the clear text.
 */
#include "pipe/ice_credentials.h"

#include <cstdlib>

#include "app/text_codec.h"

namespace orvane {

TIceKey IceKeyFromEnvironment(bool* fromDefaultAfterError) {
    if (fromDefaultAfterError)
        *fromDefaultAfterError = false;
    const char* v = std::getenv(std::string(kIceKeyVariable).c_str());
    // Unset or empty: the default, with no error reported.
    if (!v || !*v)
        return kDefaultIceKey;
    std::string bytes;
    // Any value that is not exactly 16 hexadecimal characters, which decode to the table's 8
    // bytes, falls back to the default and reports the error.
    if (std::string_view(v).size() != 16 || !HexToBytes(v, bytes)) {
        if (fromDefaultAfterError)
            *fromDefaultAfterError = true;
        return kDefaultIceKey;
    }
    TIceKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(bytes[i]);
    return key;
}

std::optional<std::string> UnscrambleCredential(std::string_view hex, const TIceKey& key) {
    std::string bytes;
    if (!HexToBytes(hex, bytes))
        return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key[i % key.size()]);
    return bytes;
}

std::string ScrambleCredential(std::string_view clear, const TIceKey& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(clear.size() * 2);
    for (std::size_t i = 0; i < clear.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(clear[i]) ^ key[i % key.size()];
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace orvane
