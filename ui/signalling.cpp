#include "ui/signalling.h"

#include "app/cmdline.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"

namespace orvane {

TPeerValues ReadPeerValues(const nlohmann::ordered_json& m) {
    TPeerValues v;
    try {
        auto text = [&](const char* key, std::string& target) {
            if (JsonHas(m, key)) target = JsonText(m, key);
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
            v.ShareClipboard = JsonText(m, "ShareClipboard") == "1";
            v.AllowOnlyWieving = JsonText(m, "AllowOnlyVieving") == "1";
            v.NeedApprovation = JsonText(m, "NeedApprovation") == "1";
            v.ShareFiles = JsonText(m, "AllowFileSharing") == "1";
        }
        v.UseDefaultICE = JsonText(m, "UseDefaultICE") == "1";
        v.isSession0 = JsonText(m, "session0") == "1";
        v.Guid = JsonText(m, "remoteguid");
        if (!v.Guid.empty() && GV_GuidHost.empty()) GV_GuidHost = v.Guid;
        v.JSONVer = StrToIntDef(JsonText(m, "JSONVer"), 0);
        v.IsNotElevated = JsonText(m, "IsNotElevated") == "1";
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.GetIntPeeerMessage] EX") + e.what(), true);
    }
    return v;
}

std::optional<TPeerMessage> ParsePeerMessage(const std::string& text) {
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    TPeerMessage msg;
    msg.from = JsonText(doc, "from");
    msg.type = JsonText(doc, "type");
    if (!doc.is_object() || msg.from.empty() || msg.type.empty()) {
        GF_Log("[TDesktopView.DoOnPeerMessage] Invalid Message " +
                   (doc.is_discarded() ? std::string("(not JSON)") : JsonLine(doc)),
               true);
        return std::nullopt;
    }
    msg.values = ReadPeerValues(doc);
    if (JsonHas(doc, "payload")) {
        const auto& p = doc["payload"];
        std::string payloadText;
        if (p.is_string())
            payloadText = p.get<std::string>();  // "IOS" hosts send the JSON inside a string
        else if (p.is_object())
            payloadText = JsonLine(p);
        if (payloadText.empty()) {
            GF_Log("[TDesktopView.DoOnPeerMessage] GetPayload void ", true);
        } else {
            auto parsed = nlohmann::ordered_json::parse(payloadText, nullptr, false);
            if (parsed.is_object())
                msg.payload = std::move(parsed);
            else
                GF_Log("[TDesktopView.DoOnPeerMessage] GetPayload EX the payload is not a JSON object", true);
        }
    }
    return msg;
}

}  // namespace orvane
