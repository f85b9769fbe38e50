#pragma once
// Conversions between the UTF-8 text used inside and the encodings the wire
// and Windows hosts speak.

#include <string>
#include <string_view>

namespace orvane {

// UTF-8 to UTF-16 little-endian bytes; invalid sequences become U+FFFD.
std::string Utf8ToUtf16LE(std::string_view utf8);

// UTF-16 little-endian bytes to UTF-8; unpaired surrogates become U+FFFD and
// an odd last byte is dropped.
std::string Utf16LEToUtf8(std::string_view bytes);

// Hexadecimal text to bytes; false on an odd length or a non-hex digit.
bool HexToBytes(std::string_view hex, std::string& out);

}  // namespace orvane
