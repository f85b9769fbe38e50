/*
 * Turns each JSON line from the parent into calls on the desktop view. ProcessLine parses the
 * line, takes its name from "msg" or else "command", and runs the matching handler. HELLO fills
 * global settings and sets the ICE servers, with credentials unscrambled by the key given at
 * construction. It then initializes and shows the window and replays the peer messages that were
 * queued because they came before it. The other handlers relay clipboard text and files, chat and
 * host details to the viewer, record the connection in the history, and close the application. The
 * clock passed in stamps the history and the host's last contact.
 */
#include "pipe/pipe_dispatcher.h"

#include <cstdio>
#include <thread>

#include "app/cmdline.h"
#include "app/host_profile.h"
#include "app/lang.h"
#include "app/settings.h"
#include "app/text_codec.h"
#include "app/txtlog.h"
#include "pipe/pipe_log_lines.h"
#include "pipe/pipe_messages.h"

namespace orvane {

namespace {

const std::string kDataIn = "[TPipeServer.CPipeToServiceDataIn] ";

// Every clipboard send to the peer below is given this many milliseconds.
constexpr int kClipboardTimeoutMs = 3000;

// Only the exact text "1" is on; any other text, "true" included, is off.
bool FlagOn(const nlohmann::ordered_json& m, const char* key) {
    return JsonText(m, key) == "1";
}

// Reads `key` into `target` only when it is present.
void ReadIfPresent(const nlohmann::ordered_json& m, const char* key, std::string& target) {
    if (JsonHas(m, key))
        target = JsonText(m, key);
}
void ReadIfPresent(const nlohmann::ordered_json& m, const char* key, bool& target) {
    if (JsonHas(m, key))
        target = FlagOn(m, key);
}
// A value that is present but not numeric becomes 0, not the earlier value.
void ReadIfPresent(const nlohmann::ordered_json& m, const char* key, int& target) {
    if (JsonHas(m, key))
        target = StrToIntDef(JsonText(m, key), 0);
}

// Local time as 14 digits (year, month, day, hour, minute and second) with no separators; the
// buffer has room to spare.
std::string LocalStamp(std::chrono::system_clock::time_point t) {
    const LocalTime lt = ToLocalTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", lt.year, lt.month, lt.day, lt.hour,
                  lt.minute, lt.second);
    return buf;
}

}  // namespace

// An empty clock falls back to the system clock; a supplied one sets the time for the ISHOSTON
// deadline and the history stamp.
TPipeDispatcher::TPipeDispatcher(IRemoterdDesktopView* main, TIceKey iceKey, Clock now)
    : _Main(main),
      _iceKey(iceKey),
      _now(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

void TPipeDispatcher::ProcessLine(const std::string& line) {
    json m;
    std::string error;
    if (!ParseJson(line, m, error)) {
        GF_Log(kDataIn + "EX " + error, true);
        return;
    }
    if (!m.is_object()) {
        GF_Log(kDataIn + "EX the line is not a JSON object", true);
        return;
    }
    // When both keys are present, "msg" wins over "command".
    std::string command = JsonText(m, "command");
    if (JsonHas(m, "msg"))
        command = JsonText(m, "msg");

    // An exception from any handler is logged here and never leaves ProcessLine.
    try {
        // Each name is tested on its own, in this order; names are case-sensitive.
        if (command == "message")
            OnPeerMessage(line);
        if (command == "AUTOELEVATEERR")
            OnAutoElevateError(m);
        if (command == "GOFOGRD") {
            GF_Log(kDataIn + "GC_GOFOGRD ");
            _Main->BringAppToFront();
        }
        if (command == "ACTDONE")
            OnActionDone(m);
        if (command == "HELLO")
            OnHello(m);
        if (command == "ISHOSTON")
            OnHostOnline(m);
        if (command == "SENDCHATMSG")
            OnSendChat(m);
        if (command == "SECLTXT")
            OnClipboardText(m);
        if (command == "SECLFIL")
            OnClipboardFiles(m);
        if (command == "RECLFI")
            OnReceiveClipboardFile(m);
        if (command == "GRPADB")
            OnAddressBookGroups(m);
        if (command == "TABADD")
            OnAddedToAddressBook();
        if (command == "CONTOHOST")
            OnConnectedToHost(m);
        if (command == "DISEXT")
            OnExit();
    } catch (const std::exception& e) {
        GF_Log(kDataIn + "EX " + e.what(), true);
    }
}

void TPipeDispatcher::OnPeerMessage(const std::string& line) {
    // Once HELLO has initialized the window, peer messages go straight to it; before that they are
    // queued in the order they arrive.
    if (GV_WindowInitialized) {
        _Main->DoOnPeerMessage(line);
        return;
    }
    if (!_pendingPeerMsgs)
        _pendingPeerMsgs.emplace();
    // A session's signalling before HELLO is an init, an offer and some
    // candidates: a flood beyond these bounds is refused, not held.
    if (_pendingPeerMsgs->size() >= kMaxPendingPeerMessages ||
        _pendingPeerBytes + line.size() > kMaxPendingPeerBytes) {
        // The log reports only the counts already held, never the content of the refused line.
        GF_Log(kDataIn + "peer message before HELLO refused: " +
                   std::to_string(_pendingPeerMsgs->size()) + " messages (" +
                   std::to_string(_pendingPeerBytes) + " bytes) are already waiting",
               true);
        return;
    }
    // The byte total is the sum of the queued line lengths, and the flush resets it when the queue
    // is drained.
    _pendingPeerBytes += line.size();
    _pendingPeerMsgs->push_back(line);
    GF_Log(kDataIn + "peer message queued until the window is initialized (" +
           std::to_string(_pendingPeerMsgs->size()) + ")");
}

void TPipeDispatcher::FlushPendingPeerMessages() {
    // With nothing queued, the optional is still reset, so the queue stays absent until the next
    // early message.
    if (!_pendingPeerMsgs || _pendingPeerMsgs->empty()) {
        _pendingPeerMsgs.reset();
        return;
    }
    // The queue is taken and cleared before the loop, so the replay works on its own copy. An
    // exception on one line is logged and the remaining lines are still replayed, in arrival
    // order.
    const std::vector<std::string> lines = std::move(*_pendingPeerMsgs);
    _pendingPeerMsgs.reset();
    _pendingPeerBytes = 0;
    GF_Log("[TPipeServer.FlushPendingPeerMessages] processing " + std::to_string(lines.size()) +
           " queued peer messages");
    for (const auto& line : lines) {
        try {
            _Main->DoOnPeerMessage(line);
        } catch (const std::exception& e) {
            GF_Log(std::string("[TPipeServer.FlushPendingPeerMessages] EX ") + e.what(), true);
        }
    }
}

void TPipeDispatcher::OnAutoElevateError(const json& m) {
    const int code = StrToIntDef(JsonText(m, "errorcode"), 0);
    GF_Log("[TPipeServer] GC_AUTOLEVATE_ERR code=" + std::to_string(code), true);
    // Codes 1, 2 and 4 get a translated warning. Any other code, including the 0 from a missing or
    // non-numeric errorcode, gets the generic error.
    const char* warning = code == 1   ? "The administrator credentials are incorrect"
                          : code == 2 ? "The specified user is not an administrator"
                          : code == 4 ? "The remote user denied the elevation request"
                                      : nullptr;
    if (warning)
        _Main->ShowMessageBox(TMsgBoxKind::Warning, LF_TradStr("Warning"), LF_TradStr(warning));
    else
        _Main->ShowMessageBox(TMsgBoxKind::Error, GF_ProductName(), LF_TradStr("Elevation failed"));
}

void TPipeDispatcher::OnActionDone(const json& m) {
    // The flag is cleared on every ACTDONE, so note_success holds only when this message carries
    // it as "1".
    GV_NoteSuccess = false;
    if (JsonText(m, "OP") == "UPDSST")
        _Main->ReleaseSharedScreenshot();
    if (JsonHas(m, "note_success"))
        GV_NoteSuccess = FlagOn(m, "note_success");
    // Set last, after the screenshot release and the note flag.
    GV_ActionDone = true;
}

void TPipeDispatcher::OnHello(const json& m) {
    GV_HelloReceived = true;
    _Main->SetRTCViewer();

    // Keys absent from HELLO leave the earlier global values as they were.
    ReadIfPresent(m, "THUMBNAIL_WIDTH", GV_ThumbnailWidth);
    ReadIfPresent(m, "THUMBNAIL_HEIGHT", GV_ThumbnailHeight);
    ReadIfPresent(m, "dbuserpath", GV_DbUserPath);
    if (JsonHas(m, "Mhandle"))
        GV_MainAppHandle = StrToInt64Def(JsonText(m, "Mhandle"), 0);
    if (JsonHas(m, "SystemAudioEnabled")) {
        GV_SystemAudioEnabled = FlagOn(m, "SystemAudioEnabled");
        GF_Log(kDataIn + "SystemAudioEnabled");
    }
    _Main->EnableMuteButton();

    // The rendering mode is set before the threads are created and started; the video quality is
    // set only after them.
    if (JsonHas(m, "Rendering")) {
        const std::string mode = JsonText(m, "Rendering");
        GF_Log(kDataIn + "ChangeRenderMode " + mode);
        _Main->ChangeRenderMode(mode);
    }
    _Main->CreateAndStartAllThread();
    if (JsonHas(m, "Videoquality")) {
        const std::string quality = JsonText(m, "Videoquality");
        GF_Log(kDataIn + "KEST_SetVideoStreamingParameter " + quality);
        _Main->KEST_SetVideoStreamingParameter(quality);
    }

    ReadIfPresent(m, "ComputerName", GV_ComputerName);
    ReadIfPresent(m, "ComputerDescr", GV_ComputerDescr);
    ReadIfPresent(m, "OrganizzationName", GV_OrganizationName);
    ReadIfPresent(m, "VersionRemote", GV_VersionRemote);
    ReadIfPresent(m, "IpLan", GV_IpLan);
    ReadIfPresent(m, "Ip", GV_Ip);
    ReadIfPresent(m, "last_path", GV_LocalLastPath);
    ReadIfPresent(m, "HostLastDirectory", GV_HostLastPath);
    ReadIfPresent(m, "RecordingPath", GV_RecordingPath);
    ReadIfPresent(m, "LocalSnapshotsPath", GV_LocalSnapshotsPath);
    ReadIfPresent(m, "OperatorToken", GV_OperatorToken);
    ReadIfPresent(m, "PromptForNote", GV_PromptForNote);
    ReadIfPresent(m, "language", GV_Language);
    ReadIfPresent(m, "fitToWindowAtConnection", GV_FitToWindowAtConnection);
    ReadIfPresent(m, "autoRecordingSession", GV_AutoRecordingSession);
    ReadIfPresent(m, "hostpassword", GV_HostPassword);
    ReadIfPresent(m, "ConfirmClosing", GV_ConfirmClosing);
    if (JsonHas(m, "IsNotElevated")) {
        GV_IsNotElevated = FlagOn(m, "IsNotElevated");
        _Main->EnableElevateButton();
    }
    if (JsonHas(m, "id_ticket")) {
        GV_IdTicket = JsonText(m, "id_ticket");
        GF_Log(kDataIn + "HELLOC set id ticket " + GV_IdTicket);
    }

    // GV_ActionDone is set whenever a servers key is present, even when no usable server was read;
    // an empty list is only logged.
    if (JsonHas(m, "servers")) {
        GF_Log(kDataIn + "load ice servers ");
        const TIceServerDictionary servers = ReadIceServers(m["servers"]);
        if (servers.empty()) {
            GF_Log(kDataIn + "NO ICE SERVERS", true);
        } else {
            GF_Log(kDataIn + "KEST_SetIceServers");
            _Main->KEST_SetIceServers(servers);
        }
        GV_ActionDone = true;
    }

    GF_Log(kDataIn + "ShowMainForm");
    // The flag is set after the window is shown and before the flush, so queued messages reach an
    // initialized window and any later ones skip the queue.
    _Main->InitializeWindow();
    _Main->ShowMainForm();
    GV_WindowInitialized = true;
    FlushPendingPeerMessages();
}

TIceServerDictionary TPipeDispatcher::ReadIceServers(const json& servers) {
    TIceServerDictionary dict;
    // A servers value that is not an array gives no servers, which OnHello logs as NO ICE SERVERS.
    if (!servers.is_array())
        return dict;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const json& s = servers[i];
        CT_IceServer server;
        server.URL = JsonText(s, "url");
        server.TType = JsonText(s, "type");
        server.Transport = JsonText(s, "transport");
        // A missing or non-numeric port becomes 0.
        server.port = StrToIntDef(JsonText(s, "port"), 0);
        // The clear credentials never reach a log line.
        const auto user = UnscrambleCredential(JsonText(s, "username"), _iceKey);
        const auto password = UnscrambleCredential(JsonText(s, "password"), _iceKey);
        // A server with bad credentials is still added, with empty ones, and the log names only
        // its index.
        if (!user || !password)
            GF_Log(kDataIn + "ice server " + std::to_string(i) +
                       ": credentials are not hexadecimal, used empty",
                   true);
        server.username = user.value_or("");
        server.password = password.value_or("");
        // Keys are the array positions as text: the third server is stored under "2".
        dict[std::to_string(i)] = std::move(server);
    }
    return dict;
}

void TPipeDispatcher::OnHostOnline(const json& m) {
    // Only an explicit online value of "1" moves the deadline; any other value, or no viewer,
    // leaves it unchanged.
    if (!JsonHas(m, "online") || !FlagOn(m, "online"))
        return;
    IPipeViewer* viewer = _Main->Viewer();
    if (!viewer)
        return;
    // The last contact is pushed ahead by the host profile's grace: with a grace of 5000 ms, it
    // lands 5 s after now.
    const int ahead = THostProfile(viewer->HostPC().device).OnlineGraceMs();
    viewer->SetLastContact(_now() + std::chrono::milliseconds(ahead));
    GF_Log(kDataIn + "GC_ISHOSTON last contact in " + std::to_string(ahead) + " ms");
}

void TPipeDispatcher::OnSendChat(const json& m) {
    std::string text;
    try {
        // Only the listed keys that are present are copied, each as text. An exception while
        // building the message is logged and nothing is sent.
        json out = json::object();
        for (const char* key :
             {"time", "text", "SenderPeer", "direction", "receiverPeer", "forwardMsg"})
            if (JsonHas(m, key))
                out[key] = JsonText(m, key);
        if (JsonHas(m, "chatRoomInfo")) {
            const json& in = m["chatRoomInfo"];
            json room = json::object();
            room["ownerAdmin"] = JsonText(in, "ownerAdmin");
            room["startTime"] = JsonText(in, "startTime");
            json peers = json::array();
            // Peers that are text are kept as they are. Numbers, booleans and null are written as
            // JSON text, and arrays or objects are left out with a log line.
            if (JsonHas(in, "peers") && in["peers"].is_array())
                for (const auto& p : in["peers"]) {
                    if (p.is_structured())
                        GF_Log(kDataIn + "SENDCHATMSG a chat peer is not a text: ignored", true);
                    else
                        peers.push_back(p.is_string() ? p.get<std::string>() : JsonLine(p));
                }
            room["peers"] = peers;
            out["chatRoomInfo"] = room;
        }
        // A message with none of these keys leaves text empty; that case is logged below and
        // nothing is sent.
        if (!out.empty())
            text = JsonLine(out);
    } catch (const std::exception& e) {
        GF_Log(kDataIn + "GC_SENDCHATMSG EX " + e.what(), true);
        return;
    }
    if (text.empty()) {
        GF_Log(kDataIn + " jsontosend void ", true);
        return;
    }
    GF_Log(kDataIn + "GC_SENDCHATMSG " + std::to_string(text.size()) + " bytes for the host");
    // Without a viewer, the serialized message is dropped without a log line.
    if (IPipeViewer* viewer = _Main->Viewer())
        viewer->SendChatMessage(text);
}

void TPipeDispatcher::OnClipboardText(const json& m) {
    const std::string txt = JsonText(m, "txt");
    // Empty text is ignored without a log line.
    if (txt.empty())
        return;
    // The size only: the text is the operator's.
    GF_Log(kDataIn + pipe_lines::kSecureTextIn + std::to_string(txt.size()) +
           " bytes for the host");
    // The operator's clipboard holds text now: no file of an earlier copy stays fetchable.
    _Main->OfferClipboardFiles("");
    IPipeViewer* viewer = _Main->Viewer();
    // With no viewer, the profile is built for version 0.
    const THostProfile host = THostProfile::WithVersion(viewer ? viewer->HostFullVersion() : 0);
    // Hosts that take UTF-8 get the text as it is; all others get it converted to UTF-16LE.
    const std::string bytes = host.TakesUtf8Clipboard() ? txt : Utf8ToUtf16LE(txt);
    // Hosts that take the clipboard in pieces get the logon status message with the UTF-8 text, a
    // 10 ms pause, and then the encoded bytes. All others get a single clipboard-text pack.
    if (host.ClipboardInPieces()) {
        if (!_Main->SendLogonInfoStatusMessage(txt))
            GF_Log(kDataIn + "Logon cliboard falis ", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!_Main->SecureSendClipboardToPeer(bytes, kClipboardTimeoutMs))
            GF_Log(kDataIn + "SecureSendClipboardToPeer fails ", true);
    } else {
        uint64_t channel = 0;
        if (!_Main->SecureSendPackToPeer(PkT_CLipTXT, "", channel, false, bytes,
                                         kClipboardTimeoutMs))
            GF_Log(kDataIn + "SendClipboardToPeer fails ", true);
    }
    // The read signal follows the send only when the viewer enables it and the host's version
    // takes it.
    if (viewer && viewer->ClipboardReadSignalEnabled() && host.TakesClipboardReadSignal())
        viewer->SendReadClipboardSignal();
}

void TPipeDispatcher::OnClipboardFiles(const json& m) {
    const std::string values = JsonText(m, "values");
    if (values.empty())
        return;
    // The paths are offered locally before they are sent, and always as UTF-16LE, whatever the
    // host's version.
    _Main->OfferClipboardFiles(values);
    uint64_t channel = 0;
    const bool sent = _Main->SecureSendPackToPeer(PkT_ClipFile, "", channel, false,
                                                  Utf8ToUtf16LE(values), kClipboardTimeoutMs);
    // From the main thread a send that must wait for the peer is queued: true
    // means handed over, and a later failure is logged by the desktop control.
    GF_Log(kDataIn + "GC_SECLFIL " + (sent ? "handed over" : "not sent"), !sent);
    IPipeViewer* viewer = _Main->Viewer();
    // Unlike the text case, the signal here also needs the host peer to exist.
    if (viewer && viewer->ClipboardReadSignalEnabled() && viewer->HostPeerExists() &&
        THostProfile::WithVersion(viewer->HostFullVersion()).TakesClipboardReadSignal())
        viewer->SendReadClipboardSignal();
}

void TPipeDispatcher::OnReceiveClipboardFile(const json& m) {
    const std::string name = JsonText(m, "namefile");
    // 64-bit: files of 2 GiB and more are fetched like any other.
    const int64_t size = StrToInt64Def(JsonText(m, "filesize"), 0);
    // A missing name, or a size that is absent, non-numeric, zero or negative, asks for nothing.
    if (name.empty() || size <= 0)
        return;
    // The request lists the file as name, bar, size, bar: a.txt of 42 bytes becomes "a.txt|42|",
    // asked of GV_IdHost as a PC device.
    _Main->StartThreadPrepareToRequestRemoteFiles(name + "|" + std::to_string(size) + "|",
                                                  GV_IdHost, "", kDevicePC, false, true);
}

void TPipeDispatcher::OnAddressBookGroups(const json& m) {
    // A missing groups key and an empty or non-array one log different lines, and neither case
    // touches the list.
    if (!JsonHas(m, "groups")) {
        GF_Log(kDataIn + pipe_lines::kGroupsVoid);
        return;
    }
    const json& groups = m["groups"];
    const std::size_t count = groups.is_array() ? groups.size() : 0;
    if (count == 0) {
        GF_Log(kDataIn + pipe_lines::kGroupsNone);
        return;
    }
    GF_Log(kDataIn + "GC_GRPADB found " + std::to_string(count));
    // The list is marked unpopulated while groups are added and populated once all are in; groups
    // lacking an id or a name are skipped.
    _Main->SetADBListPopulated(false);
    for (const auto& g : groups) {
        const std::string id = JsonText(g, "id_group");
        const std::string name = JsonText(g, "name_group");
        if (!id.empty() && !name.empty())
            _Main->AddToADDBList(id, name);
    }
    _Main->SetADBListPopulated(true);
}

void TPipeDispatcher::OnAddedToAddressBook() {
    GF_Log(kDataIn + "GC_TABADD");
    if (IPipeViewer* viewer = _Main->Viewer())
        viewer->HostPC().is_onBook = true;
}

void TPipeDispatcher::OnConnectedToHost(const json& m) {
    auto t = [&](const char* key) { return JsonText(m, key); };
    const std::string device = t("device");
    const bool onBook = FlagOn(m, "isOnBook");
    const std::string guid = t("guid_host");
    // Only the first non-empty guid is kept globally; later CONTOHOST messages do not replace it,
    // though the viewer's host record takes each one.
    if (!guid.empty() && GV_GuidHost.empty())
        GV_GuidHost = guid;

    // An empty device leaves GV_Device as it was, but the host record below still takes the empty
    // value.
    if (!device.empty()) {
        GF_Log(kDataIn + "set device " + device);
        GV_Device = device;
    }

    const int width = StrToIntDef(t("screen_width"), 0);
    const int height = StrToIntDef(t("screen_height"), 0);
    // Without a viewer the host details are skipped, but GV_ActionDone, the history row and the
    // title still follow.
    if (IPipeViewer* viewer = _Main->GetViewer()) {
        viewer->SetSessionId(t("session_id"));
        THostPC& host = viewer->HostPC();
        host.pcname = t("computer_name");
        host.pcdescription = t("computer_descr");
        host.organization_name = t("organization_name");
        host.country = t("country");
        host.ipaddress_lan = t("ipaddress_lan");
        host.ipaddress_public = t("ipaddress_public");
        host.language = t("language");
        host.os_version_full = t("os_version_full");
        host.os_version_number = t("os_version_number");
        host.pc_cpu = t("pc_cpu");
        host.pc_ram = StrToInt64Def(t("pc_ram"), 0);
        host.not_allow_add_addressbook = FlagOn(m, "NotAllowAddAddressbook");
        host.only_viewing = FlagOn(m, "OnlyViewing");
        // num_monitor defaults to 1 when missing or non-numeric; active_monitor defaults to 0.
        host.num_monitor = StrToIntDef(t("num_monitor"), 1);
        host.username = t("username");
        host.version_remote = t("version_remote");
        host.service_installed = FlagOn(m, "ServiceInstalled");
        // The screen size is kept as text on the host record, and parsed to integers (0 when
        // non-numeric) for SetRemoteDesktopSize.
        host.screen_height = t("screen_height");
        host.screen_width = t("screen_width");
        host.device = device;
        host.password_remote = GV_HostPassword;
        host.is_onBook = onBook;
        host.guid_remote = guid;
        viewer->SetOnlyViewing(host.only_viewing);
        viewer->SetServiceInstalled(host.service_installed);
        viewer->SetActiveMonitor(StrToIntDef(t("active_monitor"), 0));
        viewer->SetAdviseToUpdateHost(_Main->AdviceToUpdateHost(viewer->HostFullVersion()));
        // A failure to size the desktop is logged and does not stop the history row or the title
        // update.
        try {
            viewer->SetRemoteDesktopSize(width, height);
        } catch (const std::exception& e) {
            GF_Log(kDataIn + "SetDesktop " + std::to_string(width) + "x" + std::to_string(height) +
                       " EX" + e.what(),
                   true);
        }
    }
    GV_ActionDone = true;

    // The history keeps no password; its pid column holds this viewer's process id.
    THistoryRow row;
    row.HostId = GV_IdHost;
    row.ComputerName = t("computer_name");
    row.ComputerDescr = t("computer_descr");
    row.Organization = t("organization_name");
    row.Password = "";
    row.LastConnectionPid = std::to_string(GV_ProcessId);
    row.PublicIp = t("ipaddress_public");
    row.LanIp = t("ipaddress_lan");
    row.Language = t("language");
    row.Country = t("country");
    row.OsVersion = t("os_version_full");
    row.UserName = t("username");
    row.VersionRemote = t("version_remote");
    row.ScreenWidth = t("screen_width");
    row.ScreenHeight = t("screen_height");
    // The stamp comes from the injected clock, in local time.
    row.LastConnectionDateTime = LocalStamp(_now());
    row.Duration = 0;
    row.MacAddress = t("mac_address");
    _Main->InsertHistory(row);

    _Main->SetApplicationTitle();
    // Groups are fetched for the menu only when the host is not yet in the address book.
    if (!onBook)
        _Main->StartPopulateGroupsPopMenu();
}

void TPipeDispatcher::OnExit() {
    _Main->CloseWithoutQuestions();
}

}  // namespace orvane
