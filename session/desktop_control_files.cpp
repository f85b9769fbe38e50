// The desktop control's part of the remote explorer: the requests a viewer
// sends to a host, the list packs that arrive (listings, deletions, delete
// requests) and the host's notices (a created folder, deleted entries, the
// folder under its pointer for a drop).

#include "session/desktop_control.h"

namespace orvane {

namespace {

// The one field of "|CMD|field|", taken whole: a "|" inside it stays.
std::string WholeField(const TTextFrame& f) {
    // The loop joins fields 2 up to, but not including, the last one. For "|CMD|a|b|", Count() is
    // 5, so fields 2 and 3 give "a|b".
    std::string out;
    for (std::size_t i = 2; i + 1 < f.Count(); ++i) {
        if (i > 2)
            out += '|';
        out += f.Field(i);
    }
    // With three or fewer fields the loop adds nothing, so field 2 is returned on its own.
    return f.Count() <= 3 ? f.Field(2) : out;
}

// A list pack body carries what a 256 KiB message may: cut long lists.
constexpr std::size_t kListPartBytes = 200000;

}  // namespace

bool TVRTCDesktopControl::GetFileList(const std::string& idHost, const std::string& folder) {
    IPeerPtr peer = GetPeer(idHost);
    if (!peer)
        return false;
    // The profile decides whether the host is asked for a hash-joined listing ("GListFileOO") or a
    // plain one.
    const bool oo = peer->GetProfile().HashJoinedLists();
    WriteLog("[GetFileList] " + idHost + " Folder " + folder + " " + std::to_string(folder.size()));
    // The expectation is recorded before the request goes out. An answer that arrives before
    // SendFrame returns then still finds it, and the assembler does not refuse it as unasked.
    ExpectFileList(idHost, folder);
    return SendFrame(idHost, Frame({oo ? "GListFileOO" : "GListFile", folder}));
}

void TVRTCDesktopControl::ExpectFileList(const std::string& idHost, const std::string& folder) {
    // Only the answer to a request is taken from the host.
    std::lock_guard lock(_listingsMutex);
    // operator[] creates the host's assembler on its first request.
    _listings[idHost].Expect(folder);
}

bool TVRTCDesktopControl::RenameFileOrDir(const std::string& idHost, const std::string& oldName,
                                          const std::string& newName) {
    WriteLog("[RenameFileOrDir] " + idHost + " " + oldName + " -> " + newName);
    return SendFrame(idHost, Frame({"RFile", oldName, newName}));
}

bool TVRTCDesktopControl::Makedir(const std::string& idHost, const std::string& dir) {
    WriteLog("[Makedir] " + idHost + " " + dir);
    return SendFrame(idHost, Frame({"MkDir", dir}));
}

bool TVRTCDesktopControl::DeleteFilesOrDirectory(const std::string& idHost,
                                                 const std::vector<std::string>& list) {
    WriteLog("[DeleteFilesOrDirectory] PC " + std::to_string(list.size()));
    // Both delete methods send the list as type 'R'. The OO variant only switches to the
    // hash-joined encoding.
    return SendFileList(idHost, list, 'R', false);
}

bool TVRTCDesktopControl::DeleteFilesOrDirectoryOO(const std::string& idHost,
                                                   const std::vector<std::string>& list) {
    WriteLog("[DeleteFilesOrDirectory] OO " + std::to_string(list.size()));
    return SendFileList(idHost, list, 'R', true);
}

bool TVRTCDesktopControl::DeleteFileOrDir(const std::string& idHost, const std::string& path) {
    WriteLog("[DeleteFileOrDir] " + idHost + " " + path);
    return SendFrame(idHost, Frame({"DFile", path}));
}

// Cuts the lines into parts and sends each part through the peer. A failed part does not stop the
// later ones, but any failure makes the result false.
bool TVRTCDesktopControl::SendFileList(const std::string& idPeer,
                                       const std::vector<std::string>& lines, char listType,
                                       bool hashJoined) {
    IPeerPtr peer = GetPeer(idPeer);
    if (!peer)
        return false;
    bool ok = true;
    std::vector<std::string> part;
    std::size_t bytes = 0;
    auto flush = [&] {
        // The send comes before "&& ok", so an earlier failure cannot short-circuit the sends that
        // follow.
        ok = (hashJoined ? peer->SendFileListToPeerOO(part, listType)
                         : peer->SendFileListToPeer(part, listType)) &&
             ok;
        part.clear();
        bytes = 0;
    };
    for (const auto& line : lines) {
        // Example: lines of 120000, 70000 and 50000 bytes count 120002, then 190004. The third
        // line would make it 240006, over 200000, so the parts are the first two lines, then the
        // third. A single line over the limit still goes, alone in its own part.
        if (bytes + line.size() + 2 > kListPartBytes && !part.empty())
            flush();
        part.push_back(line);
        bytes += line.size() + 2;
    }
    // An empty list still sends one empty part.
    if (!part.empty() || lines.empty())
        flush();
    if (!ok)
        WriteLog(std::string("[SendFileList] ") + listType + " to " + idPeer + " not sent", true);
    return ok;
}

bool TVRTCDesktopControl::FlushFileLists(std::chrono::milliseconds timeout) {
    // Returns WaitIdle's result: whether the list worker emptied its queue within the timeout.
    return _listWorker->WaitIdle(timeout);
}

void TVRTCDesktopControl::QueueFileList(const IPeerPtr& peer, char listType, bool hashJoined,
                                        const TBytes& body) {
    if (!peer)
        return;
    // In arrival order on one worker; once the control is going away, the list is dropped.
    _listWorker->Push([this, idPeer = peer->GetIdPeer(), listType, hashJoined, body] {
        HandleFileList(idPeer, listType, hashJoined, body);
    });
}

void TVRTCDesktopControl::HandleFileList(const std::string& idPeer, char listType, bool hashJoined,
                                         const TBytes& body) {
    IPeerPtr peer = GetPeer(idPeer);
    if (!peer)
        return;
    const std::string device = peer->GetDevice();
    // The parsing kind depends on both the encoding and the peer's device. name only labels log
    // lines.
    const TCKindDevice kind = ListParsingKind(hashJoined, device);
    // The log names the parsing: "PC" for Windows paths, "MAC" for "/" paths.
    const std::string how = kind == PC ? kDevicePC : kDeviceMac;
    const TListAction action = ListActionFor(listType);
    const char* name = action == TListAction::ShowListing     ? "ListFile"
                       : action == TListAction::RemoveEntries ? "UpdateFile"
                                                              : "DeleteFile";
    try {
        std::string error;
        // A decoding error is logged, but whatever lines were decoded are still used.
        std::vector<std::string> lines = DecodeList(body, hashJoined, &error);
        if (!error.empty())
            WriteLog("[TTHReceiveFilesList." + std::string(name) + how + "] " + error, true);
        auto viewer = IViewer(idPeer);
        switch (action) {
            case TListAction::ShowListing: {
                if (!viewer)
                    break;  // not a viewer of this host: the host's hook below
                if (hashJoined)
                    lines = RejoinHashListing(lines);
                std::string folder;
                // When no folder can be split from the lines, the part is logged as an empty list
                // and dropped.
                if (!SplitFolderLine(lines, folder)) {
                    WriteLog("[TTHReceiveFilesList.ListFile" + how + "] empty list", true);
                    return;
                }
                std::string refused;
                std::optional<TListingAssembler::TListing> whole;
                {
                    std::lock_guard lock(_listingsMutex);
                    // Add keeps parts for this host until the listing is whole. It returns nothing
                    // while parts remain, or when it refuses the part with a reason in refused.
                    whole = _listings[idPeer].Add(folder, std::move(lines), &refused);
                }
                if (!refused.empty())
                    WriteLog("[TTHReceiveFilesList.ListFile" + how + "] " + refused, true);
                if (!whole)
                    return;  // more parts follow, or refused
                if (!whole->error.empty())
                    WriteLog("[TTHReceiveFilesList.ListFile" + how + "] " + whole->error, true);
                WriteLog("[TTHReceiveFilesList.ListFile" + how + "] " + whole->folder + ": " +
                         std::to_string(whole->lines.size()));
                // The viewer only ever receives a whole listing.
                viewer->SetFileList(whole->folder, whole->lines);
                return;
            }
            case TListAction::RemoveEntries:
                if (!viewer) {
                    WriteLog("[TTHReceiveFilesList.UpdateFile" + how + "] DView not found " +
                             idPeer);
                    return;
                }
                if (hashJoined)
                    lines = RejoinHashPaths(lines, KindOfDevice(device));
                viewer->RemoveFiles(lines);
                return;
            // A delete request, and a listing that arrives while no viewer has this peer, fall
            // through to the application's hook below.
            case TListAction::DeleteOnHost:
                break;
            default:
                WriteLog(std::string("[TTHReceiveFilesList] list type ") + listType + " ignored",
                         true);
                return;
        }
        if (OnReceiveFileList)
            OnReceiveFileList(peer, listType, hashJoined, lines);
        else
            WriteLog(std::string("[TTHReceiveFilesList] list ") + listType + " from " + idPeer +
                     " not handled");
    } catch (const std::exception& e) {
        // An exception from decoding, assembling or the viewer is logged with the action's name,
        // and the list is dropped.
        WriteLog("[TTHReceiveFilesList." + std::string(name) + how + "] EX: " + e.what(), true);
    }
}

// viewer is dereferenced for every recognised command, so callers must pass a non-null one. False
// means the command is not a file notice.
bool TVRTCDesktopControl::DispatchFileNotice(const std::shared_ptr<IWinViewer>& viewer,
                                             const TTextFrame& f, const std::string& text) {
    const std::string& cmd = f.Command();
    if (cmd == "DCreated") {
        viewer->AddDirectoryToFileBrowser(WholeField(f));
    } else if (cmd == "FDeleted") {
        viewer->RemoveFiles({WholeField(f)});
    } else if (cmd == "FsDeleted") {
        // FsDeleted carries several names in its one field, split apart by SplitDeletedNames.
        viewer->RemoveFiles(SplitDeletedNames(WholeField(f)));
    } else if (cmd == "DropPath") {
        WriteLog("[ClientWebRTCReceiveData] DropPath " + text);
        // The whole field goes to the form, so a "|" inside the path survives.
        viewer->SendPathToForm(WholeField(f));
    } else {
        return false;
    }
    return true;
}

}  // namespace orvane
