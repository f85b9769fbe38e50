#include "ui/dialog_rules.h"

namespace orvane {

namespace {

// Length of the UTF-8 sequence a lead byte starts; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead) {
    // For example 0xE2 gives 3, while 0xC0, 0xC1 and 0xF5 and above give 1.
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Byte length of the character at `i`: a broken sequence is one byte.
std::size_t CharAt(const std::string& text, std::size_t i) {
    const std::size_t n = SequenceLength(static_cast<unsigned char>(text[i]));
    if (i + n > text.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[i + k])))
            return 1;
    return n;
}

}  // namespace

std::size_t Utf8CharCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharAt(text, i))
        ++count;
    return count;
}

std::string LimitInsertion(std::size_t existingChars, const std::string& inserted,
                           std::size_t maxChars) {
    if (existingChars >= maxChars)
        return {};
    std::size_t room = maxChars - existingChars;
    std::size_t i = 0;
    while (i < inserted.size() && room > 0) {
        i += CharAt(inserted, i);
        --room;
    }
    return inserted.substr(0, i);
}

TDomainUser SplitDomainUser(const std::string& name) {
    // Splits at the first backslash: "DOM\name" gives user "name" and domain "DOM"; a name without
    // a backslash has an empty domain.
    const auto slash = name.find('\\');
    if (slash == std::string::npos)
        return {name, {}};
    return {name.substr(slash + 1), name.substr(0, slash)};
}

std::string OneLine(const std::string& text) {
    // Bytes below 0x20 and 0x7F become spaces; bytes from 0x80 up are kept, so multibyte UTF-8
    // characters survive.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

}  // namespace orvane
