#pragma once
// The bytes on the data channels beyond the frame tag: the "|" grammar of
// text command frames, the JSON messages, the print-chunk and cursor-icon
// layouts, display-mode lists and the invitation token. Pure functions: no
// engine, no thread, no window.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

// A text command frame split on every "|", empty fields kept: "|CHMon|"
// gives "", "CHMon", "". Field 1 is the command.
class TTextFrame {
  public:
    explicit TTextFrame(std::string_view text);

    std::size_t Count() const { return _fields.size(); }
    // A field the frame does not have reads as empty.
    const std::string& Field(std::size_t i) const;
    const std::string& Command() const { return Field(1); }
    int IntField(std::size_t i, int defaultValue) const;
    bool FlagField(std::size_t i) const { return Field(i) == "1"; }
    // Whether the text is a command frame at all (it starts with "|").
    bool IsCommand() const { return _isCommand; }

  private:
    std::vector<std::string> _fields;
    bool _isCommand = false;
};

// "|" + each field + "|": Frame({"Info", "Screen", "1920"}) = "|Info|Screen|1920|".
std::string Frame(std::initializer_list<std::string_view> fields);

// One display mode of the host: its id and "WxH".
struct TVRTCScreenResolution {
    std::string id;
    std::string Name;
    bool operator==(const TVRTCScreenResolution&) const = default;
};

// Items "id:WxH" each followed by "<". Items that do not split on ":" into
// exactly two parts with a non-empty second part are skipped; `badParts`
// receives the part count of each skipped item.
std::vector<TVRTCScreenResolution> ParseResolutionList(
    std::string_view list, std::vector<std::size_t>* badParts = nullptr);
std::string ResolutionList(const std::vector<TVRTCScreenResolution>& modes);

// {"Command":"SimulateInput","Value":…,"KeyboardLayout":…}
std::string SimulateInputMessage(const std::string& value, const std::string& keyboardLayout);
// {"Command":"LogonActive","Text":…} and, from a host, "Status".
std::string LogonActiveMessage(const std::string& text, std::optional<bool> status = std::nullopt);
// A tag-"0" payload as JSON: an object when it starts with "{" and parses.
std::optional<nlohmann::ordered_json> ParseJsonMessage(std::string_view text);

// The print chunk (tag "8" payload): id 18, chunk 3, count 3, length 6, data, checksum.
struct TPrintChunk {
    std::string idFile;
    int chunk = 0;
    int numChunks = 0;
    std::string data;
    std::string checksum;
};
std::string BuildPrintChunk(const TPrintChunk& c);
std::optional<TPrintChunk> ParsePrintChunk(std::string_view payload);

// The custom cursor image (tag "6" payload): name 6, hotspot x and y
// (2 bytes each, most significant first), PNG stream.
struct TCursorIcon {
    std::string name;
    int hotspotX = 0;
    int hotspotY = 0;
    std::string png;
};
std::string BuildCursorIcon(const TCursorIcon& icon);
// nullopt for a payload of 10 bytes or fewer.
std::optional<TCursorIcon> ParseCursorIcon(std::string_view payload);

// The invitation token's key: ORVANE_INVITE_KEY (16 hex digits), default
// 6B3E91D45C0A27F8; host and viewer must share it.
using TInviteKey = std::array<uint8_t, 8>;
TInviteKey InviteKeyFromEnvironment();
// UTC time + 60 minutes as "yyyymmddhhnnss", then id and password; the low
// byte of each character XOR the key, as upper-case hex.
std::string InvitationToken(std::chrono::system_clock::time_point now, const std::string& id,
                            const std::string& password, const TInviteKey& key);

}  // namespace orvane
