#pragma once
// The messages the viewer sends to its parent: one flat JSON object per line,
// `command` first, every value a JSON string (numbers too) except the
// candidate's `label`, forward slashes not escaped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using ordered_json = nlohmann::ordered_json;

// The line for `message`: invalid UTF-8 in a value is replaced, never thrown.
std::string JsonLine(const ordered_json& message);

// The text of `key` in `obj`: a string as it is, a number or flag in its JSON
// form, null or absent as empty. An object or array where a text belongs is
// refused with an error line and reads as empty.
std::string JsonText(const ordered_json& obj, const char* key);
bool JsonHas(const ordered_json& obj, const char* key);

// Parses `text` as one JSON document into `out`, nested at most kMaxJsonDepth
// deep. A text that is not JSON gives false and in `error` where and what
// kind of error it is (never the text: a line may carry a password), without
// throwing: a misbehaving parent may send many such lines.
bool ParseJson(std::string_view text, ordered_json& out, std::string& error);

namespace pipemsg {

std::string Foreground(uint64_t winHandle);  // SEMEFO
std::string WakeUp(uint64_t handle);         // WAKEUPME
std::string GoInForeground();                // GOFOGRD
std::string RequestABGroups();               // GRPADB
std::string AddHostToAddressBook(const std::string& idHost, const std::string& passwordHost,
                                 const std::string& idGroup);  // ADDTAB
std::string ConnectionStats(const std::string& idHost, const std::string& guidHost,
                            const std::string& remoteType, const std::string& remoteIp,
                            const std::string& remoteProtocol, const std::string& localType,
                            const std::string& localIp, const std::string& localProtocol,
                            const std::string& remoteAddress);  // CONSTAT
std::string FileTransfer(const std::string& fileId, const std::string& fileName,
                         const std::string& destination, int progress, const std::string& hostId,
                         const std::string& operation, const std::string& status, int64_t fileSize,
                         bool onClipboard,
                         bool dragDrop);  // FILETRANS
std::string RevertConnection(const std::string& idHost, bool allowRemoteControl,
                             bool allowFileSharing, bool shareClipboard,
                             const std::vector<std::string>& monitors);  // INVCON
std::string StopToReceiveClipboard();                                    // STOCLIP
std::string CreateSuccess(const std::string& type, const std::string& sdp);
std::string Candidate(int64_t label, const std::string& id, const std::string& candidate);
std::string ConnectedToHost(const std::string& idHost);  // CONTOHOST
std::string DisconnectedFromHost(const std::string& idHost, int64_t effectiveSeconds,
                                 const std::string& sessionId);  // DISTOHOST
std::string Answer(const std::string& idHost, const std::string& videoQuality);
std::string CreateChat(const std::string& idHost);  // CRECHAT
std::string OpenChat(const std::string& idHost);    // OPENCHAT
std::string AddNote(const std::string& idHost, const std::string& sessionId,
                    const std::string& note, bool ticketSolved);  // ADDNOTE
std::string DisableNote();                                        // DISNOTE
std::string TicketSolved();                                       // CHTHSTA
std::string AutoElevate(const std::string& user, const std::string& password,
                        const std::string& domain);
std::string Rights(const std::string& idHost, bool allowControl, bool allowFileSharing,
                   bool shareClipboard);

}  // namespace pipemsg
}  // namespace orvane

namespace orvane::pipemsg {

struct TChatFields {
    // Each is written only when present (non-null).
    std::optional<std::string> time, text, SenderPeer, IdHostChat, direction, forwardMsg,
        receiverPeer;
    bool hasRoom = false;
    std::string ownerAdmin, startTime;
    std::vector<std::string> peers;
};

std::string ReceiveChat(const TChatFields& chat);  // RECEIVECHATMSG
// The fields of a chat message from the host: its JSON object's keys, or,
// for plain text, the text itself; nullopt (after an error line) for JSON
// nested deeper than kMaxJsonDepth.
std::optional<TChatFields> ChatFieldsFromMessage(const std::string& message);
std::string PrintedDocument(const std::string& idHost, const std::string& fileName,
                            const std::string& title);  // REFTOP, a saved document
// REFTOP for print progress: status 0, 1 and 4 give a line, others nullopt.
std::optional<std::string> PrintProgress(const std::string& idHost, int status);
std::string ClipboardText(const std::string& peer, const std::string& device,
                          const std::string& text);  // PREPARECLIPFILE, CLIPTXT
// PREPARECLIPFILE for files, from the host's clipboard description; nullopt
// (after an error line) when it names no file, or when none of its entries is
// a file with a size above 0 or a folder with a path.
std::optional<std::string> ClipboardFiles(const std::string& peer, const std::string& device,
                                          const std::string& description);

}  // namespace orvane::pipemsg
