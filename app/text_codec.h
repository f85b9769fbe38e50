#pragma once
// Conversions between the UTF-8 text used inside and the encodings the wire
// and Windows hosts speak.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// UTF-8 to UTF-16 little-endian bytes; invalid sequences become U+FFFD.
std::string Utf8ToUtf16LE(std::string_view utf8);

// UTF-16 little-endian bytes to UTF-8; unpaired surrogates become U+FFFD and
// an odd last byte is dropped.
std::string Utf16LEToUtf8(std::string_view bytes);

// Appends one code point as UTF-8.
void PutUtf8(std::string& out, uint32_t cp);

// Decodes the code point at `i` and advances past it; U+FFFD for a bad sequence.
uint32_t NextCodePoint(std::string_view s, std::size_t& i);

// Hexadecimal text to bytes; false on an odd length or a non-hex digit.
bool HexToBytes(std::string_view hex, std::string& out);

}  // namespace orvane
