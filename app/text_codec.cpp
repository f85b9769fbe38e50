/*
 * Converts between UTF-8 and UTF-16 little-endian byte strings, and decodes hexadecimal text.
 * Utf8ToUtf16LE walks its input with NextCodePoint and writes each code point as one 16-bit unit
 * or as a surrogate pair through PutUnit. Utf16LEToUtf8 reads the units, joins valid surrogate
 * pairs and writes the result through PutUtf8. Both conversions put U+FFFD in place of bad input
 * rather than failing, so every input gives some output.
 */
#include "app/text_codec.h"

#include <cstdint>

namespace orvane {

namespace {

// Low byte first: unit 0x20AC is written as the bytes AC 20.
void PutUnit(std::string& out, uint16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The length is chosen by range. For example, U+00E9 gives 0xC0|(0xE9>>6)=0xC3 and
// 0x80|(0xE9&0x3F)=0xA9, which is C3 A9.
void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at `i`, advancing it; U+FFFD for a bad sequence.
uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80)
        return b0;
    int extra;
    uint32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // The lead byte is a continuation byte (10xxxxxx) or 0xF8 and above. Only this one byte is
        // consumed, so decoding resumes at the next byte.
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below the minimum 0x80), values past
    // U+10FFFF and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

std::string Utf8ToUtf16LE(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // For example, U+1F600 gives v=0xF600, then a high unit of 0xD800|0x3D=0xD83D and a
            // low unit of 0xDC00|0x200=0xDE00.
            const uint32_t v = cp - 0x10000;
            PutUnit(out, static_cast<uint16_t>(0xD800 | (v >> 10)));
            PutUnit(out, static_cast<uint16_t>(0xDC00 | (v & 0x3FF)));
        } else {
            PutUnit(out, static_cast<uint16_t>(cp));
        }
    }
    return out;
}

std::string Utf16LEToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const uint16_t u = unit(k);
        // A high surrogate pairs only with a low surrogate that follows it directly. Otherwise it
        // becomes U+FFFD on its own, and the next unit is decoded separately.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const uint16_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                PutUtf8(out,
                        0x10000 + ((static_cast<uint32_t>(u - 0xD800) << 10) | (low - 0xDC00)));
                ++k;
                continue;
            }
        }
        PutUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

bool HexToBytes(std::string_view hex, std::string& out) {
    out.clear();
    if (hex.size() % 2 != 0)
        return false;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        // `out` is emptied on failure, so a caller never sees a partial result.
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out += static_cast<char>((hi << 4) | lo);
    }
    return true;
}

}  // namespace orvane
