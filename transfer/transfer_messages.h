#pragma once
// The file-transfer messages in their two encodings (a "|" command frame or a
// flat JSON object of strings) and the 48-byte chunk pack. Pure functions.
//
// A message is held as its command and named values. Flags are held as "1"
// (true) or "0"; the text encoding writes some of them inverted, which the
// table in the source file says per field.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transfer/transfer_types.h"

namespace orvane {

class TTextFrame;

struct TFtMessage {
    std::string command;
    std::map<std::string, std::string> values;

    TFtMessage() = default;
    explicit TFtMessage(std::string cmd) : command(std::move(cmd)) {}

    TFtMessage& Set(const std::string& key, std::string value) {
        values[key] = std::move(value);
        return *this;
    }
    TFtMessage& Set(const std::string& key, int64_t value) {
        return Set(key, std::to_string(value));
    }
    TFtMessage& Set(const std::string& key, int value) { return Set(key, std::to_string(value)); }
    TFtMessage& SetFlag(const std::string& key, bool value) {
        return Set(key, std::string(value ? "1" : "0"));
    }
    TFtMessage& Set(const std::string& key, const char* value) {
        return Set(key, std::string(value));
    }

    // A value the message does not have reads as empty.
    const std::string& Str(const std::string& key) const;
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    bool Flag(const std::string& key) const { return Str(key) == "1"; }
    int64_t Int64(const std::string& key, int64_t defaultValue) const;
    int Int(const std::string& key, int defaultValue) const;
};

// Whether `command` is one of the transfer commands the engine handles.
bool IsTransferCommand(std::string_view command);

// The text frame: "|" + command + "|" + each field + "|".
std::string EncodeText(const TFtMessage& m);
// The JSON object, keys in the catalogue's order, forward slashes unescaped.
// Commands that exist only as text are written as text.
std::string EncodeJson(const TFtMessage& m);
inline std::string Encode(const TFtMessage& m, bool json) {
    return json ? EncodeJson(m) : EncodeText(m);
}

// Reads a text frame of a transfer command; nullopt for any other command.
// Fields the frame does not have take the catalogue's defaults.
std::optional<TFtMessage> ParseText(const TTextFrame& frame);
// Reads a JSON message whose "Command" is a transfer command; nullopt otherwise.
std::optional<TFtMessage> ParseJson(const nlohmann::ordered_json& message);

// The chunk pack: role letter, 32-digit identifier, chunk number in 9 digits,
// data length in 6 digits, then the data.
struct TChunkHeader {
    char role = 'C';
    std::string idFile;
    int64_t chunk = 0;
    int length = 0;
};
std::string BuildChunkPack(char role, const std::string& idFile, int64_t chunk,
                           std::string_view data);
// Writes the 48-byte header into `out` (which must hold 48 bytes).
void WriteChunkHeader(char* out, char role, const std::string& idFile, int64_t chunk, int length);

enum class TChunkPackError { None, Short, BadRole, BadId, BadNumber, BadLength, LengthMismatch };
// Cuts a received pack; the data is a view into `pack`.
TChunkPackError ParseChunkPack(std::string_view pack, TChunkHeader& header, std::string_view& data);
const char* ChunkPackErrorText(TChunkPackError e);

}  // namespace orvane
