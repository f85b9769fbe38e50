/*
 * Encodes and decodes the transfer protocol's messages and chunk packs. One catalogue lists, for
 * each command, its pipe-separated text fields in wire order, how each flag is written, its JSON
 * keys, and which JSON keys are dropped when empty. EncodeText, EncodeJson, ParseText and
 * ParseJson all read that catalogue, so a command missing from it is neither sent with fields nor
 * parsed. Both parsers finish with ApplyDefaults, which fills different gaps for text and for
 * JSON. A chunk pack is a fixed-width ASCII header followed by the raw data; BuildChunkPack builds
 * it and ParseChunkPack checks it field by field.
 */
#include "transfer/transfer_messages.h"

#include <array>
#include <cstring>
#include <vector>

#include "app/cmdline.h"
#include "session/protocol.h"

namespace orvane {
namespace {

// How a value is written in the text encoding.
enum class TKind : char {
    Plain,     // as is
    Inverted,  // a flag written "0" for true and "1" for false
    Flag,      // a flag written "1" for true
    Zero,      // the literal "0", no value behind it
};

struct TField {
    const char* key;
    TKind kind = TKind::Plain;
};

struct TCommand {
    const char* command;
    std::vector<TField> text;       // wire order after the command
    std::vector<const char*> json;  // keys in order; empty: text only
    // Keys left out of the JSON when their value is empty; the text form always writes every
    // field.
    std::vector<const char*> omitWhenEmpty = {};
};

// Text and JSON key orders differ per command: SendMeFile writes Fname before FileId in text but
// FileId first in JSON. Commands with an empty JSON list (STDDFI, STCLFI, STRECLI, Checkusum10OK)
// are always encoded as text, yet ParseJson still accepts them. The table is built once, on the
// first call.
const std::vector<TCommand>& Catalogue() {
    using K = TKind;
    static const std::vector<TCommand> table = {
        {"SendMeFile",
         {{"CallerType"},
          {"Fname"},
          {"FileId"},
          {"DestPath"},
          {"Attempt"},
          {"LungChunk"},
          {"OnFileTransfer", K::Inverted},
          {"OnClipboard", K::Inverted},
          {"FileCompression"}},
         {"CallerType", "FileId", "Fname", "DestPath", "Attempt", "LungChunk", "OnFileTransfer",
          "OnClipboard", "FileCompression"},
         {"DestPath"}},
        {"ReceiveFile",
         {{"Fname"},
          {"DestPath"},
          {"Attempt"},
          {"LungChunk"},
          {"FileSize"},
          {"OnFileTransfer", K::Inverted},
          {"OnClipboard", K::Inverted}},
         {"Fname", "DestPath", "FileSize", "Attempt", "LungChunk", "OnFileTransfer", "OnClipboard"},
         {"DestPath"}},
        {"SendMeDir", {{"Fname"}, {"DestPath"}}, {"Fname", "DestPath"}},
        {"InfoFile",
         {{"CallerType"},
          {"FileId"},
          {"NChunks"},
          {"FCheckSum"},
          {"FileSize"},
          {"FLastChunkSize"},
          {"FileInUse", K::Inverted},
          {"FileAttribute"},
          {"OnFileTransfer", K::Inverted},
          {"FLastWrite"},
          {"FileCompression"}},
         {"CallerType", "FileId", "NChunks", "FCheckSum", "FileSize", "FLastChunkSize", "FileInUse",
          "FileAttribute", "FLastWrite", "FileCompression", "OnFileTransfer"}},
        {"FileError", {{"CallerType"}, {"FileId"}}, {"CallerType", "FileId"}},
        {"FileLocked",
         {{"FileId"}, {"OnFileTransfer", K::Inverted}, {"FileSize"}},
         {"FileId", "FileSize", "OnFileTransfer"}},
        {"SendFile", {{"CallerType"}, {"FileId"}}, {"CallerType", "FileId"}},
        {"ProgFile",
         {{"FileId"},
          {"IdPeer"},
          {"FileSize"},
          {"Fname"},
          {"DestPath"},
          {"TransferType"},
          {"ByteReceive"},
          {"FileProg"},
          {"OnClipboard", K::Flag},
          {"CallerType"},
          {"MSEcToReceiveChunk"},
          {"RealLengthLastChunk"},
          {"OnFileTransfer", K::Flag}},
         {"CallerType", "TransferType", "FileId", "Fname", "FileSize", "DestPath", "FileProg",
          "ByteReceive", "MSEcToReceiveChunk", "RealLengthLastChunk", "OnFileTransfer",
          "OnClipboard"}},
        {"CheckingFile", {{"CallerType"}, {"FileId"}}, {"CallerType", "FileId"}},
        {"FileComplete", {{"CallerType"}, {"FileId"}, {"", K::Zero}}, {"CallerType", "FileId"}},
        {"VerFFailed",
         {{"CallerType"},
          {"FileId"},
          {"FileInUse", K::Inverted},
          {"Fname"},
          {"FileSize"},
          {"TransferType"},
          {"OnFileTransfer", K::Flag},
          {"OnClipboard", K::Flag}},
         {"CallerType", "FileId", "Fname", "FileSize", "FileInUse", "OnFileTransfer", "OnClipboard",
          "TransferType"}},
        {"IsVerifyEnded", {{"CallerType"}, {"FileId"}}, {"CallerType", "FileId"}},
        {"StopTransferFile", {{"FileId"}}, {"FileId"}},
        {"STDDFI", {{"FileId"}}, {}},
        {"STCLFI", {{"FileId"}}, {}},
        {"STRECLI", {{"FileId"}}, {}},
        {"RCPFILE", {{"FName"}, {"DeviceType"}}, {"FName", "DeviceType"}},
        {"SendMeChunk",
         {{"CallerType"}, {"FileId"}, {"ReqChunk"}, {"FCheckSum"}},
         {"CallerType", "FileId", "ReqChunk", "FCheckSum"}},
        // Always written as text; a JSON form is still read ("ActChunk").
        {"Checkusum10OK", {{"CallerType"}, {"FileId"}, {"ActChunk"}}, {}},
    };
    return table;
}

// A linear, case-sensitive lookup: the first entry whose name matches exactly wins.
const TCommand* Find(std::string_view command) {
    for (const auto& c : Catalogue())
        if (command == c.command)
            return &c;
    return nullptr;
}

bool IsNumber(const std::string& s) {
    // At most 18 characters with an optional leading minus, so any accepted value fits in int64; a
    // lone "-" or an empty string is rejected.
    if (s.empty() || s.size() > 18)
        return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The values a reader assumes when a message leaves them out.
void ApplyDefaults(TFtMessage& m, bool fromText) {
    // From text, only an Attempt or LungChunk that is present but not a number is replaced. It
    // gets "1", except LungChunk of ReceiveFile, which gets ChunkLength. Absent fields stay
    // absent.
    if (fromText) {
        for (const char* key : {"Attempt", "LungChunk"}) {
            if (!m.Has(key))
                continue;
            if (!IsNumber(m.Str(key)))
                m.Set(key, std::string(m.command == "ReceiveFile" && std::string(key) == "LungChunk"
                                           ? std::to_string(ChunkLength)
                                           : "1"));
        }
        return;
    }
    // From JSON, a missing Attempt, OnFileTransfer or OnClipboard is filled in for every command,
    // whether or not that command carries it, and present values are not checked.
    if (!m.Has("Attempt"))
        m.Set("Attempt", "1");
    if (!m.Has("OnFileTransfer"))
        m.Set("OnFileTransfer", "1");
    if (!m.Has("OnClipboard"))
        m.Set("OnClipboard", "0");
}

}  // namespace

const std::string& TFtMessage::Str(const std::string& key) const {
    // A missing key yields a reference to one shared empty string, which stays valid after the
    // call.
    static const std::string empty;
    auto it = values.find(key);
    return it == values.end() ? empty : it->second;
}

int64_t TFtMessage::Int64(const std::string& key, int64_t defaultValue) const {
    return StrToInt64Def(Str(key), defaultValue);
}

int TFtMessage::Int(const std::string& key, int defaultValue) const {
    return StrToIntDef(Str(key), defaultValue);
}

bool IsTransferCommand(std::string_view command) {
    return Find(command) != nullptr;
}

std::string EncodeText(const TFtMessage& m) {
    // Each field is followed by a pipe, so StopTransferFile with FileId AB becomes
    // |StopTransferFile|AB|. An unknown command yields only |command| with no fields.
    std::string out = "|" + m.command + "|";
    const TCommand* c = Find(m.command);
    if (!c)
        return out;
    for (const auto& f : c->text) {
        switch (f.kind) {
            case TKind::Plain:
                out += m.Str(f.key);
                break;
            case TKind::Inverted:
                // Inverted writes "0" for a true flag; FileComplete's Zero field always writes "0"
                // without reading a value.
                out += m.Flag(f.key) ? "0" : "1";
                break;
            case TKind::Flag:
                out += m.Flag(f.key) ? "1" : "0";
                break;
            case TKind::Zero:
                out += "0";
                break;
        }
        out += "|";
    }
    return out;
}

std::string EncodeJson(const TFtMessage& m) {
    const TCommand* c = Find(m.command);
    // Commands without JSON keys, and unknown ones, fall back to the text form even for a JSON
    // peer.
    if (!c || c->json.empty())
        return EncodeText(m);
    nlohmann::ordered_json j;
    j["Command"] = m.command;
    for (const char* key : c->json) {
        const std::string& v = m.Str(key);
        // Every value goes out as a JSON string. SendMeFile or ReceiveFile with an empty DestPath
        // leaves that key out, while other empty values are written as "".
        bool omit = false;
        for (const char* o : c->omitWhenEmpty)
            if (v.empty() && std::strcmp(o, key) == 0)
                omit = true;
        if (!omit)
            j[key] = v;
    }
    // nlohmann never escapes "/"; invalid UTF-8 in a name is replaced, not thrown.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<TFtMessage> ParseText(const TTextFrame& frame) {
    const TCommand* c = Find(frame.Command());
    // A frame whose command is not in the catalogue, or that is not a command, yields no message.
    if (!c || !frame.IsCommand())
        return std::nullopt;
    TFtMessage m(c->command);
    // Values are read from field index 2 on, one per catalogue field, in order.
    std::size_t index = 2;
    for (const auto& f : c->text) {
        const bool present = index < frame.Count();
        const std::string& v = frame.Field(index++);
        switch (f.kind) {
            case TKind::Plain:
                // Plain fields beyond the frame's count stay unset, while Inverted and Flag fields
                // are set whether or not the frame holds them.
                if (present)
                    m.Set(f.key, v);
                break;
            case TKind::Inverted:
                m.SetFlag(f.key, v == "0");
                break;
            case TKind::Flag:
                m.SetFlag(f.key, v == "1");
                break;
            case TKind::Zero:
                break;
        }
    }
    ApplyDefaults(m, true);
    return m;
}

std::optional<TFtMessage> ParseJson(const nlohmann::ordered_json& message) {
    if (!message.is_object())
        return std::nullopt;
    auto cmd = message.find("Command");
    if (cmd == message.end() || !cmd->is_string())
        return std::nullopt;
    const TCommand* c = Find(cmd->get<std::string>());
    if (!c)
        return std::nullopt;
    TFtMessage m(c->command);
    // Every key but Command is kept, including keys the catalogue does not list. Strings are kept
    // as they are, integers become decimal text and booleans become flags; values of any other
    // type are dropped.
    for (auto it = message.begin(); it != message.end(); ++it) {
        if (it.key() == "Command")
            continue;
        if (it->is_string())
            m.Set(it.key(), it->get<std::string>());
        else if (it->is_number_integer())
            m.Set(it.key(), std::to_string(it->get<int64_t>()));
        else if (it->is_boolean())
            m.SetFlag(it.key(), it->get<bool>());
    }
    ApplyDefaults(m, false);
    return m;
}

void WriteChunkHeader(char* out, char role, const std::string& idFile, int64_t chunk, int length) {
    // Header layout: the role letter at 0, the file id at 1 to 32, the chunk number as 9 digits at
    // 33 and the data length as 6 digits at 42. Prefilling with '0' pads an id shorter than 32
    // characters; a longer one is cut.
    std::memset(out, '0', ChunkHeaderLength);
    out[0] = role;
    std::memcpy(out + 1, idFile.data(), std::min<std::size_t>(idFile.size(), 32));
    char digits[32];
    // Numbers are written modulo their width: chunk 7 is 000000007 and a length of 65536 is
    // 065536.
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(chunk % 1000000000LL));
    std::memcpy(out + 33, digits, 9);
    std::snprintf(digits, sizeof digits, "%06d", length % 1000000);
    std::memcpy(out + 42, digits, 6);
}

std::string BuildChunkPack(char role, const std::string& idFile, int64_t chunk,
                           std::string_view data) {
    std::string pack(ChunkHeaderLength + data.size(), '\0');
    WriteChunkHeader(pack.data(), role, idFile, chunk, static_cast<int>(data.size()));
    std::memcpy(pack.data() + ChunkHeaderLength, data.data(), data.size());
    return pack;
}

TChunkPackError ParseChunkPack(std::string_view pack, TChunkHeader& header,
                               std::string_view& data) {
    // The checks run in order and the first failure is returned; header and data are written only
    // on success.
    if (pack.size() < static_cast<std::size_t>(ChunkHeaderLength))
        return TChunkPackError::Short;
    if (pack[0] != 'C' && pack[0] != 'H')
        return TChunkPackError::BadRole;
    // The id must be uppercase hexadecimal, so lowercase letters are rejected.
    for (std::size_t i = 1; i < 33; ++i) {
        const char ch = pack[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')))
            return TChunkPackError::BadId;
    }
    auto digits = [&](std::size_t from, std::size_t n, int64_t& out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (pack[i] < '0' || pack[i] > '9')
                return false;
            out = out * 10 + (pack[i] - '0');
        }
        return true;
    };
    int64_t chunk = 0, length = 0;
    // Chunk numbers start at 1, so an all-zero number field is refused.
    if (!digits(33, 9, chunk) || chunk < 1)
        return TChunkPackError::BadNumber;
    if (!digits(42, 6, length))
        return TChunkPackError::BadLength;
    // The length field must match the bytes after the header exactly, so a pack with extra or
    // missing data fails.
    if (static_cast<std::size_t>(length) != pack.size() - ChunkHeaderLength)
        return TChunkPackError::LengthMismatch;
    header.role = pack[0];
    header.idFile = std::string(pack.substr(1, 32));
    header.chunk = chunk;
    header.length = static_cast<int>(length);
    // data is a view into pack and stays valid only as long as the pack's storage does.
    data = pack.substr(ChunkHeaderLength);
    return TChunkPackError::None;
}

const char* ChunkPackErrorText(TChunkPackError e) {
    switch (e) {
        case TChunkPackError::None:
            return "ok";
        case TChunkPackError::Short:
            return "shorter than its header";
        case TChunkPackError::BadRole:
            return "unknown role letter";
        case TChunkPackError::BadId:
            return "identifier is not 32 hexadecimal digits";
        case TChunkPackError::BadNumber:
            return "chunk number is not a positive number";
        case TChunkPackError::BadLength:
            return "length field is not a number";
        case TChunkPackError::LengthMismatch:
            return "length field disagrees with the data";
    }
    return "?";
}

}  // namespace orvane
