/*
 * Builds the one-line JSON messages the viewer sends to its parent, and reads the host's chat and
 * clipboard descriptions. Most builders start from Command, which makes "command" the first key of
 * an ordered_json, then add string fields in the order the parent expects and serialize through
 * JsonLine. JsonHas and JsonText are the readers: they accept a non-object, an absent key or null
 * without throwing. ChatFieldsFromMessage and ClipboardFiles parse the host's text and turn it
 * into fields or a PREPARECLIPFILE line, returning nullopt after a log line when nothing usable is
 * left.
 */
#include "pipe/pipe_messages.h"

#include <algorithm>

#include "app/json_parse.h"
#include "app/txtlog.h"
#include "pipe/pipe_log_lines.h"

namespace orvane {

std::string JsonLine(const ordered_json& message) {
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool JsonHas(const ordered_json& obj, const char* key) {
    return obj.is_object() && obj.contains(key);
}

// Examples: {"s":"x"} reads "x", {"n":5} reads "5", {"b":true} reads "true", and {"n":null} or a
// missing key reads "".
std::string JsonText(const ordered_json& obj, const char* key) {
    if (!obj.is_object())
        return {};
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_structured()) {
        GF_Log(std::string("[JsonText] \"") + key + "\" is " +
                   (it->is_object() ? "an object" : "an array") + ", not a text: ignored",
               true);
        return {};
    }
    // Numbers and booleans take their compact JSON form here, so 1.5 reads "1.5".
    return JsonLine(*it);
}

// A plain forward to ParseJsonBounded: the depth limit and the error wording both come from there.
bool ParseJson(std::string_view text, ordered_json& out, std::string& error) {
    return ParseJsonBounded(text, out, error);
}

namespace pipemsg {

namespace {

// Booleans go on the wire as the strings "1" and "0", never as JSON true/false.
const char* Flag(bool on) {
    return on ? "1" : "0";
}

// Because ordered_json keeps insertion order, inserting "command" before any other key is what
// puts it first in every line built from this.
ordered_json Command(const char* name) {
    ordered_json m = ordered_json::object();
    m["command"] = name;
    return m;
}

// Shape shared by the messages with exactly one field besides the command.
std::string WithId(const char* name, const char* key, const std::string& id) {
    ordered_json m = Command(name);
    m[key] = id;
    return JsonLine(m);
}

}  // namespace

// The handle is sent as decimal text, so a 64-bit value such as 4660 becomes "4660" with no
// precision lost.
std::string Foreground(uint64_t winHandle) {
    return WithId("SEMEFO", "WinHandle", std::to_string(winHandle));
}

std::string WakeUp(uint64_t handle) {
    return WithId("WAKEUPME", "handle", std::to_string(handle));
}

std::string GoInForeground() {
    return JsonLine(Command("GOFOGRD"));
}

std::string RequestABGroups() {
    return JsonLine(Command("GRPADB"));
}

std::string AddHostToAddressBook(const std::string& idHost, const std::string& passwordHost,
                                 const std::string& idGroup) {
    ordered_json m = Command("ADDTAB");
    m["idhost"] = idHost;
    m["passwordhost"] = passwordHost;
    m["idgroup"] = idGroup;
    return JsonLine(m);
}

std::string ConnectionStats(const std::string& idHost, const std::string& guidHost,
                            const std::string& remoteType, const std::string& remoteIp,
                            const std::string& remoteProtocol, const std::string& localType,
                            const std::string& localIp, const std::string& localProtocol,
                            const std::string& remoteAddress) {
    ordered_json m = Command("CONSTAT");
    m["RemoteHost"] = idHost;
    m["GuidHost"] = guidHost;
    m["RemoteCandidateType"] = remoteType;
    m["RemoteCandidateIp"] = remoteIp;
    m["RemoteCandidateProtocol"] = remoteProtocol;
    m["LocalCandidateType"] = localType;
    m["LocalCandidateIp"] = localIp;
    m["LocalCandidateProtocol"] = localProtocol;
    m["RemoteIP"] = remoteAddress;
    return JsonLine(m);
}

std::string FileTransfer(const std::string& fileId, const std::string& fileName,
                         const std::string& destination, int progress, const std::string& hostId,
                         const std::string& operation, const std::string& status, int64_t fileSize,
                         bool onClipboard, bool dragDrop) {
    ordered_json m = Command("FILETRANS");
    m["idfile"] = fileId;
    m["FileName"] = fileName;
    m["destination"] = destination;
    // Numeric fields are converted to decimal strings, e.g. fileSize 1048576 becomes "1048576",
    // matching the all-strings rule.
    m["progress"] = std::to_string(progress);
    m["control"] = hostId;
    m["operation"] = operation;
    m["status"] = status;
    m["filesize"] = std::to_string(fileSize);
    m["OnClipboard"] = Flag(onClipboard);
    m["DragDropFile"] = Flag(dragDrop);
    return JsonLine(m);
}

std::string RevertConnection(const std::string& idHost, bool allowRemoteControl,
                             bool allowFileSharing, bool shareClipboard,
                             const std::vector<std::string>& monitors) {
    ordered_json m = Command("INVCON");
    m["idhost"] = idHost;
    // The flag is inverted: the key describes view-only mode, so allowRemoteControl true writes
    // "0" and false writes "1".
    m["AllowOnlyVieving"] = allowRemoteControl ? "0" : "1";
    m["AllowFileSharing"] = Flag(allowFileSharing);
    m["ShareClipboard"] = Flag(shareClipboard);
    // The key is set to an empty array first so that, with no monitors, the line still carries
    // "Monitors":[] rather than dropping the key or sending null.
    m["Monitors"] = ordered_json::array();
    for (const auto& mon : monitors)
        m["Monitors"].push_back(mon);
    return JsonLine(m);
}

std::string StopToReceiveClipboard() {
    return JsonLine(Command("STOCLIP"));
}

std::string CreateSuccess(const std::string& type, const std::string& sdp) {
    ordered_json m = Command("createsuccess");
    m["type"] = type;
    m["sdp"] = sdp;
    return JsonLine(m);
}

std::string Candidate(int64_t label, const std::string& id, const std::string& candidate) {
    ordered_json m = Command("candidate");
    // The label stays a JSON number; it is the only non-string value among these messages.
    m["label"] = label;
    m["id"] = id;
    m["candidate"] = candidate;
    return JsonLine(m);
}

std::string ConnectedToHost(const std::string& idHost) {
    return WithId("CONTOHOST", "id", idHost);
}

std::string DisconnectedFromHost(const std::string& idHost, int64_t effectiveSeconds,
                                 const std::string& sessionId) {
    ordered_json m = Command("DISTOHOST");
    m["target_host_id"] = idHost;
    // Seconds go out as decimal text, e.g. 90 becomes "90".
    m["effective_time"] = std::to_string(effectiveSeconds);
    m["session_id"] = sessionId;
    return JsonLine(m);
}

std::string Answer(const std::string& idHost, const std::string& videoQuality) {
    ordered_json m = Command("Answer");
    m["id"] = idHost;
    m["VideoQuality"] = videoQuality;
    return JsonLine(m);
}

std::string CreateChat(const std::string& idHost) {
    return WithId("CRECHAT", "id", idHost);
}

std::string OpenChat(const std::string& idHost) {
    return WithId("OPENCHAT", "id", idHost);
}

std::string AddNote(const std::string& idHost, const std::string& sessionId,
                    const std::string& note, bool ticketSolved) {
    ordered_json m = Command("ADDNOTE");
    m["id_host"] = idHost;
    m["id_session"] = sessionId;
    m["note"] = note;
    // ticket_solved is added only when true; when false the key is absent rather than "0".
    if (ticketSolved)
        m["ticket_solved"] = "1";
    return JsonLine(m);
}

std::string DisableNote() {
    return JsonLine(Command("DISNOTE"));
}

std::string TicketSolved() {
    // A fixed status "3" under the key "status", built through WithId.
    return WithId("CHTHSTA", "status", "3");
}

std::string AutoElevate(const std::string& user, const std::string& password,
                        const std::string& domain) {
    ordered_json m = Command("AUTOELEVATE");
    m["username"] = user;
    m["password"] = password;
    m["domain"] = domain;
    return JsonLine(m);
}

std::string Rights(const std::string& idHost, bool allowControl, bool allowFileSharing,
                   bool shareClipboard) {
    ordered_json m = Command("RIGHTS");
    m["id"] = idHost;
    m["AllowControl"] = Flag(allowControl);
    m["AllowFileSharing"] = Flag(allowFileSharing);
    m["ShareClipboard"] = Flag(shareClipboard);
    return JsonLine(m);
}

}  // namespace pipemsg
}  // namespace orvane

#include "app/cmdline.h"
#include "app/txtlog.h"

namespace orvane::pipemsg {

// Unlike the flat messages, the chat body is nested under "msgtopeer". Each optional field is
// written only when set, and chatRoomInfo only when hasRoom is true.
std::string ReceiveChat(const TChatFields& c) {
    ordered_json body = ordered_json::object();
    auto put = [&](const char* key, const std::optional<std::string>& v) {
        if (v)
            body[key] = *v;
    };
    put("time", c.time);
    put("text", c.text);
    put("SenderPeer", c.SenderPeer);
    put("IdHostChat", c.IdHostChat);
    put("direction", c.direction);
    put("forwardMsg", c.forwardMsg);
    put("receiverPeer", c.receiverPeer);
    if (c.hasRoom) {
        ordered_json room = ordered_json::object();
        room["ownerAdmin"] = c.ownerAdmin;
        room["startTime"] = c.startTime;
        // The peers vector becomes a JSON array of strings, possibly empty.
        room["peers"] = c.peers;
        body["chatRoomInfo"] = room;
    }
    ordered_json m = ordered_json::object();
    m["command"] = "RECEIVECHATMSG";
    m["msgtopeer"] = body;
    return JsonLine(m);
}

std::optional<TChatFields> ChatFieldsFromMessage(const std::string& message) {
    TChatFields chat;
    ordered_json json;
    std::string error;
    // rfind with position 0 is a prefix test. Only a nesting-depth failure refuses the message; a
    // parse failure of any other kind is not refused and goes on to the object check below.
    if (!ParseJsonBounded(message, json, error) && error.rfind("nested deeper", 0) == 0) {
        GF_Log("[ChatFieldsFromMessage] a chat message " + error + ": refused", true);
        return std::nullopt;
    }
    // Anything that is not a JSON object is treated as plain text: the whole message, unchanged,
    // becomes the text field.
    if (!json.is_object()) {
        chat.text = message;
        return chat;
    }
    // A key that is present but null is still set, to an empty string, because JsonHas only checks
    // that the key exists. An absent key stays nullopt, so ReceiveChat leaves it out.
    auto field = [&](const char* key, std::optional<std::string>& target) {
        if (JsonHas(json, key))
            target = JsonText(json, key);
    };
    field("time", chat.time);
    field("text", chat.text);
    field("SenderPeer", chat.SenderPeer);
    field("direction", chat.direction);
    field("forwardMsg", chat.forwardMsg);
    field("receiverPeer", chat.receiverPeer);
    // hasRoom is set as soon as the key exists, even when chatRoomInfo is not an object; in that
    // case JsonText reads ownerAdmin and startTime as empty.
    if (JsonHas(json, "chatRoomInfo")) {
        const auto& room = json["chatRoomInfo"];
        chat.hasRoom = true;
        chat.ownerAdmin = JsonText(room, "ownerAdmin");
        chat.startTime = JsonText(room, "startTime");
        if (JsonHas(room, "peers") && room["peers"].is_array())
            for (const auto& p : room["peers"]) {
                // Objects and arrays are dropped with a log line, while scalar peers are kept,
                // numbers in JSON form, e.g. 42 becomes "42".
                if (p.is_structured())
                    GF_Log("[ChatFieldsFromMessage] a chat peer is not a text: ignored", true);
                else
                    chat.peers.push_back(p.is_string() ? p.get<std::string>() : JsonLine(p));
            }
    }
    return chat;
}

std::string PrintedDocument(const std::string& idHost, const std::string& fileName,
                            const std::string& title) {
    ordered_json m = ordered_json::object();
    m["command"] = "REFTOP";
    m["id"] = idHost;
    m["FileName"] = fileName;
    m["TitleDoc"] = title;
    return JsonLine(m);
}

// Mapping: 0 gives OPSHOW, 1 gives OPSHOWP and 4 gives OPCLOSE; any other status, such as 2 or 3,
// produces no message.
std::optional<std::string> PrintProgress(const std::string& idHost, int status) {
    const char* op = status == 0   ? "OPSHOW"
                     : status == 1 ? "OPSHOWP"
                     : status == 4 ? "OPCLOSE"
                                   : nullptr;
    if (!op)
        return std::nullopt;
    ordered_json m = ordered_json::object();
    m["command"] = "REFTOP";
    m["id"] = idHost;
    m["op"] = op;
    return JsonLine(m);
}

std::string ClipboardText(const std::string& peer, const std::string& device,
                          const std::string& text) {
    ordered_json m = ordered_json::object();
    m["command"] = "PREPARECLIPFILE";
    m["peer"] = peer;
    m["device"] = device;
    m["clipboardtype"] = "CLIPTXT";
    m["txt"] = text;
    return JsonLine(m);
}

std::optional<std::string> ClipboardFiles(const std::string& peer, const std::string& device,
                                          const std::string& description) {
    // "numfiles" may be written as a string or a number, since JsonText returns its text either
    // way.
    const ordered_json doc = ParseJsonOrDiscarded(description);
    const int count = StrToIntDef(JsonText(doc, "numfiles"), 0);
    GF_Log("[GF_SendPrepareClipboardToFileViewer]READ GC_CLIPFILE numfile " +
           std::to_string(count));
    if (count < 1) {
        GF_Log(pipe_lines::kNoClipboardFile, true);
        return std::nullopt;
    }
    // The entries present, in index order: a count far above them (the
    // host writes it) costs nothing.
    std::vector<std::pair<int, const ordered_json*>> entries;
    if (doc.is_object())
        for (const auto& [key, value] : doc.items()) {
            // Only keys of the form "file" followed by an index are considered. A key shorter than
            // five characters cannot carry a digit after "file".
            if (key.size() < 5 || key.compare(0, 4, "file") != 0)
                continue;
            const int i = StrToIntDef(std::string_view(key).substr(4), -1);
            // Comparing against the key rebuilt from the index accepts only canonical spellings:
            // "file3" passes when count is above 3, but "file03" or "file3x" does not.
            if (i >= 0 && i < count && key == "file" + std::to_string(i))
                entries.emplace_back(i, &value);
        }
    // items() follows the order of the host's text, so sorting by index puts file2 before file10
    // whatever order the keys arrived in.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ordered_json files = ordered_json::array();
    for (const auto& [index, entry] : entries) {
        const ordered_json& e = *entry;
        const std::string name = JsonText(e, "filename");
        const std::string folder = JsonText(e, "folder");
        const std::string relative = JsonText(e, "relativepath");
        std::string size = JsonText(e, "fSize");
        // A missing size reads as "0", so such an entry cannot qualify as a file but can still
        // qualify as a folder.
        if (size.empty())
            size = "0";
        const std::string type = JsonText(e, "type");
        // Example: {"filename":"a.txt","fSize":"0"} is skipped, while {"type":"D","folder":"x"} is
        // kept with an empty filename.
        const bool isFile = !name.empty() && StrToInt64Def(size, 0) > 0;
        const bool isFolder = type == "D" && !folder.empty();
        if (!isFile && !isFolder)
            continue;
        ordered_json f = ordered_json::object();
        f["filename"] = name;
        if (!folder.empty())
            f["folder"] = folder;
        if (!relative.empty())
            f["relativepath"] = relative;
        // The size is forwarded as the host's text under the key "filesize", not re-serialized
        // from a number.
        f["filesize"] = size;
        f["type"] = type;
        f["lastWRite"] = JsonText(e, "lastWrite");
        files.push_back(std::move(f));
    }
    // Entries were there but none names a file with content or a folder: an
    // empty list would only make the parent prepare a paste of nothing.
    if (files.empty()) {
        GF_Log(pipe_lines::kNoClipboardFile, true);
        return std::nullopt;
    }
    ordered_json m = ordered_json::object();
    m["command"] = "PREPARECLIPFILE";
    m["peer"] = peer;
    m["device"] = device;
    m["clipboardtype"] = "CLIPFILE";
    m["files"] = files;
    return JsonLine(m);
}

}  // namespace orvane::pipemsg
