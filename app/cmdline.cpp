/*
 * Keeps one process-wide raw command line, set from argc/argv or as a ready string, and answers
 * option lookups by cutting that line into '-' and '=' pieces. Lookups read whatever the last
 * GF_SetCommandLine stored; before any call the line is empty, so every lookup gives an empty
 * value or the default. The integer helpers accept only a whole signed decimal.
 */
#include "app/cmdline.h"

#include <charconv>
#include <limits>

namespace orvane {

namespace {
std::string g_commandLine;
}

void GF_SetCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        if (argv[i])
            line += argv[i];
    }
    g_commandLine = std::move(line);
}

void GF_SetCommandLine(std::string rawLine) {
    g_commandLine = std::move(rawLine);
}

const std::string& GF_CommandLine() {
    return g_commandLine;
}

std::string TrimText(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string ParamValueIn(std::string_view line, std::string_view name) {
    std::size_t pieceStart = 0;
    // Using <= also checks the piece after the last '-': for "prog -lang=EN" the pieces are "prog
    // " and "lang=EN", and a line ending in '-' adds one empty piece.
    while (pieceStart <= line.size()) {
        std::size_t pieceEnd = line.find('-', pieceStart);
        if (pieceEnd == std::string_view::npos)
            pieceEnd = line.size();
        const std::string_view piece = line.substr(pieceStart, pieceEnd - pieceStart);

        const std::size_t eq = piece.find('=');
        // The name must equal the whole text before '=', blanks included, so "lang =EN" does not
        // match "lang".
        const std::string_view first = piece.substr(0, eq);
        if (first == name) {
            // An option written without '=' gives the same empty string as an absent one.
            if (eq == std::string_view::npos)
                return {};
            std::string_view second = piece.substr(eq + 1);
            second = second.substr(0, second.find('='));
            std::string value;
            value.reserve(second.size());
            for (char c : second)
                if (c != '"')
                    value += c;
            // Trimming drops the blank that stood before the next '-', so "EN " becomes "EN".
            return TrimText(value);
        }
        pieceStart = pieceEnd + 1;
    }
    return {};
}

std::string GF_GetParamValue(std::string_view name) {
    return ParamValueIn(g_commandLine, name);
}

int GF_GetParamValueInt(std::string_view name, int defaultValue) {
    return StrToIntDef(GF_GetParamValue(name), defaultValue);
}

int64_t StrToInt64Def(std::string_view text, int64_t defaultValue) {
    if (text.empty())
        return defaultValue;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty())
            return defaultValue;
    }
    uint64_t magnitude = 0;
    // The sign is removed first because from_chars into an unsigned type accepts none; a second
    // sign, a leading blank or a value beyond 64 bits fails here and gives the default.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return defaultValue;
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return defaultValue;
        // "-9223372036854775808" has a magnitude one above the largest int64, so it maps straight
        // to the minimum instead of negating a value that does not fit.
        return magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                            : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > maxPositive)
        return defaultValue;
    return static_cast<int64_t>(magnitude);
}

int StrToIntDef(std::string_view text, int defaultValue) {
    // One below INT_MIN is never a valid int, so a failed parse and an out-of-range number both
    // fail the check below; "3000000000" parses as int64 but gives defaultValue.
    constexpr int64_t sentinelLow = static_cast<int64_t>(std::numeric_limits<int>::min()) - 1;
    const int64_t v = StrToInt64Def(text, sentinelLow);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(v);
}

}  // namespace orvane
