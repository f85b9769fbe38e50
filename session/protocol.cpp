/*
 * Encodes and parses the session's wire formats: bar-separated text command frames, '<'-separated
 * resolution lists, JSON control messages, fixed-layout payloads for print chunks and cursor
 * icons, and an invitation token. Builders and parsers come in pairs that share one layout, so any
 * change to a field's width or order must be made on both sides.
 */
#include "session/protocol.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/cmdline.h"
#include "app/json_parse.h"
#include "app/text_codec.h"

namespace orvane {

// Splits on every '|' and keeps empty fields, so "|A|b|" yields "", "A", "b" and "", and a frame
// that starts with '|' is flagged as a command whose name is Field(1).
TTextFrame::TTextFrame(std::string_view text) : _isCommand(!text.empty() && text.front() == '|') {
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            _fields.emplace_back(text.substr(start));
            break;
        }
        _fields.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// An out-of-range index returns a shared empty string instead of throwing.
const std::string& TTextFrame::Field(std::size_t i) const {
    static const std::string empty;
    return i < _fields.size() ? _fields[i] : empty;
}

int TTextFrame::IntField(std::size_t i, int defaultValue) const {
    return StrToIntDef(Field(i), defaultValue);
}

// Each field is followed by a bar; Frame({"ERFTP", id, "O"}) gives "|ERFTP|", the id, then "|O|".
std::string Frame(std::initializer_list<std::string_view> fields) {
    std::string out = "|";
    for (std::string_view f : fields) {
        out += f;
        out += '|';
    }
    return out;
}

// Items are separated by '<' and split on ':'. Only items with exactly two parts and a non-empty
// second part are kept. For each rejected item, badParts gets its part count, or 0 for an empty
// item, so the trailing '<' that ResolutionList writes adds a 0.
std::vector<TVRTCScreenResolution> ParseResolutionList(std::string_view list,
                                                       std::vector<std::size_t>* badParts) {
    std::vector<TVRTCScreenResolution> modes;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find('<', start);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view item = list.substr(start, end - start);
        std::vector<std::string_view> parts;
        for (std::size_t s = 0;;) {
            const std::size_t c = item.find(':', s);
            parts.push_back(item.substr(s, c == std::string_view::npos ? item.size() - s : c - s));
            if (c == std::string_view::npos)
                break;
            s = c + 1;
        }
        if (parts.size() == 2 && !parts[1].empty())
            modes.push_back({std::string(parts[0]), std::string(parts[1])});
        else if (badParts)
            badParts->push_back(item.empty() ? 0 : parts.size());
        if (end == list.size())
            break;
        start = end + 1;
    }
    return modes;
}

// Writes '<' after every mode, including the last one.
std::string ResolutionList(const std::vector<TVRTCScreenResolution>& modes) {
    std::string out;
    for (const auto& m : modes)
        out += m.id + ":" + m.Name + "<";
    return out;
}

namespace {
// Dumps compactly without escaping non-ASCII characters, and replaces invalid UTF-8 instead of
// throwing.
std::string Dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string SimulateInputMessage(const std::string& value, const std::string& keyboardLayout) {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["Command"] = "SimulateInput";
    m["Value"] = value;
    m["KeyboardLayout"] = keyboardLayout;
    return Dump(m);
}

// Status is omitted when unset and otherwise sent as the string "1" or "0".
std::string LogonActiveMessage(const std::string& text, std::optional<bool> status) {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["Command"] = "LogonActive";
    m["Text"] = text;
    if (status)
        m["Status"] = *status ? "1" : "0";
    return Dump(m);
}

// Returns nullopt unless the text starts with '{' and parses to a JSON object.
std::optional<nlohmann::ordered_json> ParseJsonMessage(std::string_view text) {
    if (text.empty() || text.front() != '{')
        return std::nullopt;
    auto j = ParseJsonOrDiscarded(text);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// Layout: an 18-byte id padded with spaces, a three-digit chunk number, a three-digit count, a
// six-digit data length, the data, then the checksum. Each number is reduced modulo its field
// width; chunk 7 of 12 with 45200 bytes gives "007012045200".
std::string BuildPrintChunk(const TPrintChunk& c) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%03d%03d%06d", c.chunk % 1000, c.numChunks % 1000,
                  static_cast<int>(c.data.size() % 1000000));
    std::string id = c.idFile.substr(0, 18);
    id.resize(18, ' ');
    return id + numbers + c.data + c.checksum;
}

// The id is read as 18 raw bytes, padding included, and unparseable numbers become 0. Everything
// after the data is taken as the checksum, so its length is not checked here.
std::optional<TPrintChunk> ParsePrintChunk(std::string_view p) {
    if (p.size() < 30)
        return std::nullopt;
    TPrintChunk c;
    c.idFile = std::string(p.substr(0, 18));
    c.chunk = StrToIntDef(p.substr(18, 3), 0);
    c.numChunks = StrToIntDef(p.substr(21, 3), 0);
    const int n = StrToIntDef(p.substr(24, 6), 0);
    if (n < 0 || p.size() < 30 + static_cast<std::size_t>(n))
        return std::nullopt;
    c.data = std::string(p.substr(30, n));
    c.checksum = std::string(p.substr(30 + n));
    return c;
}

// Layout: a 6-byte name padded with spaces, hotspot X and Y as big-endian 16-bit values, then the
// PNG bytes.
std::string BuildCursorIcon(const TCursorIcon& icon) {
    std::string name = icon.name.substr(0, 6);
    name.resize(6, ' ');
    std::string out = name;
    out += static_cast<char>((icon.hotspotX >> 8) & 0xFF);
    out += static_cast<char>(icon.hotspotX & 0xFF);
    out += static_cast<char>((icon.hotspotY >> 8) & 0xFF);
    out += static_cast<char>(icon.hotspotY & 0xFF);
    return out + icon.png;
}

std::optional<TCursorIcon> ParseCursorIcon(std::string_view p) {
    // At least one PNG byte is required after the 10-byte header.
    if (p.size() <= 10)
        return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    TCursorIcon icon;
    icon.name = std::string(p.substr(0, 6));
    icon.hotspotX = (byte(6) << 8) | byte(7);
    icon.hotspotY = (byte(8) << 8) | byte(9);
    icon.png = std::string(p.substr(10));
    return icon;
}

// The built-in key is kept unless ORVANE_INVITE_KEY holds exactly 16 characters that HexToBytes
// accepts.
TInviteKey InviteKeyFromEnvironment() {
    TInviteKey key = {0x6B, 0x3E, 0x91, 0xD4, 0x5C, 0x0A, 0x27, 0xF8};
    const char* v = std::getenv("ORVANE_INVITE_KEY");
    std::string bytes;
    if (v && std::string_view(v).size() == 16 && HexToBytes(v, bytes))
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<uint8_t>(bytes[i]);
    return key;
}

// Stamps the time 60 minutes ahead in UTC as YYYYMMDDHHMMSS, appends the id and password, and XORs
// each character's byte with the key repeated cyclically. Each result byte becomes two upper-case
// hex digits.
std::string InvitationToken(std::chrono::system_clock::time_point now, const std::string& id,
                            const std::string& password, const TInviteKey& key) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::minutes(60));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    // One byte per character: the low byte of each UTF-16 unit.
    const std::string units = Utf8ToUtf16LE(std::string(stamp) + id + password);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // i steps by 2 over the UTF-16LE code units, while k counts characters to select the key byte.
    for (std::size_t i = 0, k = 0; i < units.size(); i += 2, ++k) {
        const uint8_t b = static_cast<uint8_t>(units[i]) ^ key[k % key.size()];
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace orvane
