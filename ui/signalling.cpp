/*
 * Turns the JSON signalling messages relayed from the host into TPeerMessage and TPeerValues, and
 * holds the rules applied to them later. ParsePeerMessage rejects a message without "from" or
 * "type", reads the host's description through ReadPeerValues and unwraps the payload.
 * UpdateHostValues folds a later message into the values already kept for the host. SdpFingerprint
 * and IsOfferOfANewCall compare the certificates of successive offers. ReadPeerValues also fills
 * the shared GV_GuidHost the first time a guid appears.
 */
#include "ui/signalling.h"

#include "app/cmdline.h"
#include "app/json_parse.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/ui_log_lines.h"

namespace orvane {

TPeerValues ReadPeerValues(const nlohmann::ordered_json& m) {
    TPeerValues v;
    // An exception while reading is logged and the fields read so far are returned, not discarded.
    try {
        auto text = [&](const char* key, std::string& target) {
            // Only keys present in the message overwrite their field; absent ones keep the
            // default.
            if (JsonHas(m, key))
                target = JsonText(m, key);
        };
        text("computer_descr", v.Computer_descr);
        text("computer_name", v.Computer_name);
        text("ipaddress_lan", v.Ipaddress_lan);
        text("ipaddress_public", v.Ipaddress_public);
        text("organization_name", v.Organization_name);
        text("device", v.Device);
        text("remoteversion", v.VersionRemote);
        v.FullRemoteVersion = StrToIntDef(JsonText(m, "fullremoteversion"), 0);
        if (JsonHas(m, "Invite")) {
            // An invitation states what it shares; a plain session does not.
            v.Revert = true;
            // Only the exact text "1" counts as true; any other value, or no value, reads as
            // false.
            v.ShareClipboard = JsonText(m, "ShareClipboard") == "1";
            v.AllowOnlyWieving = JsonText(m, "AllowOnlyVieving") == "1";
            v.NeedApprovation = JsonText(m, "NeedApprovation") == "1";
            v.ShareFiles = JsonText(m, "AllowFileSharing") == "1";
        }
        v.UseDefaultICE = JsonText(m, "UseDefaultICE") == "1";
        v.isSession0 = JsonText(m, "session0") == "1";
        v.Guid = JsonText(m, "remoteguid");
        // The first guid seen wins; a later message with another guid leaves GV_GuidHost as it is.
        if (!v.Guid.empty() && GV_GuidHost.empty())
            GV_GuidHost = v.Guid;
        v.JSONVer = StrToIntDef(JsonText(m, "JSONVer"), 0);
        v.IsNotElevated = JsonText(m, "IsNotElevated") == "1";
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.GetIntPeeerMessage] EX") + e.what(), true);
    }
    return v;
}

std::string SdpFingerprint(const std::string& sdp) {
    static const std::string kKey = "a=fingerprint:";
    // The search resumes one character past each hit, so a key in the middle of a line is skipped
    // and the first one at a line start is taken: "v=0\r\na=fingerprint:sha-256 AB:CD\r\n" gives
    // "sha-256 AB:CD".
    for (size_t at = sdp.find(kKey); at != std::string::npos; at = sdp.find(kKey, at + 1)) {
        if (at != 0 && sdp[at - 1] != '\n')
            continue;  // only at the start of a line
        const size_t from = at + kKey.size();
        size_t end = sdp.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = sdp.size();
        return sdp.substr(from, end - from);
    }
    return {};
}

bool IsOfferOfANewCall(const std::string& lastFingerprint, const std::string& offerSdp) {
    // With no earlier fingerprint no offer counts as new, and an offer that names no fingerprint
    // never does either.
    if (lastFingerprint.empty())
        return false;
    const std::string now = SdpFingerprint(offerSdp);
    return !now.empty() && now != lastFingerprint;
}

void UpdateHostValues(TPeerValues& current, const TPeerMessage& msg) {
    if (msg.hasFullRemoteVersion)
        current.FullRemoteVersion = msg.values.FullRemoteVersion;
    if (msg.hasRemoteVersion)
        current.VersionRemote = msg.values.VersionRemote;
    // Addresses are always overwritten, so a message without them leaves the fields empty.
    current.Ipaddress_public = msg.values.Ipaddress_public;
    current.Ipaddress_lan = msg.values.Ipaddress_lan;
}

std::optional<TPeerMessage> ParsePeerMessage(const std::string& text) {
    const auto doc = ParseJsonOrDiscarded(text);
    TPeerMessage msg;
    msg.from = JsonText(doc, "from");
    msg.type = JsonText(doc, "type");
    if (!doc.is_object() || msg.from.empty() || msg.type.empty()) {
        // What is wrong, never the message: it may carry ICE credentials.
        GF_Log(ui_lines::kInvalidPeerMessage +
                   std::string(doc.is_discarded() ? "not JSON or nested too deeply"
                               : !doc.is_object() ? "not a JSON object"
                               : msg.from.empty() ? "no \"from\""
                                                  : "no \"type\"") +
                   ", " + std::to_string(text.size()) + " bytes)",
               true);
        return std::nullopt;
    }
    msg.values = ReadPeerValues(doc);
    msg.hasFullRemoteVersion = JsonHas(doc, "fullremoteversion");
    msg.hasRemoteVersion = JsonHas(doc, "remoteversion");
    if (JsonHas(doc, "payload")) {
        const auto& p = doc["payload"];
        std::string payloadText;
        // Array, number or other payloads leave the text empty and are logged as a void payload
        // below.
        if (p.is_string())
            payloadText = p.get<std::string>();  // iOS hosts send the JSON inside a string
        else if (p.is_object())
            payloadText = JsonLine(p);
        if (payloadText.empty()) {
            GF_Log("[TDesktopView.DoOnPeerMessage] GetPayload void ", true);
        } else {
            auto parsed = ParseJsonOrDiscarded(payloadText);
            if (parsed.is_object())
                msg.payload = std::move(parsed);
            else
                GF_Log(
                    "[TDesktopView.DoOnPeerMessage] GetPayload EX the payload is not a JSON object",
                    true);
        }
    }
    return msg;
}

}  // namespace orvane
