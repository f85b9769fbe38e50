#pragma once
// The parent's commands: one JSON object per line, named by "command" (or by
// "msg" when present), dispatched to the main window. Qt-free so that tests
// and fuzzers drive it without a socket.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipe/ice_credentials.h"
#include "pipe/session_view.h"

namespace orvane {

// Signalling messages held until HELLO: at most this many, and this many bytes.
inline constexpr std::size_t kMaxPendingPeerMessages = 512;
inline constexpr std::size_t kMaxPendingPeerBytes = 16u << 20;

class TPipeDispatcher {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit TPipeDispatcher(IRemoterdDesktopView* main, TIceKey iceKey = IceKeyFromEnvironment(),
                             Clock now = {});

    // One complete line, without its CR LF. Never throws.
    void ProcessLine(const std::string& line);

    // Replays the peer messages that arrived before HELLO, in arrival order.
    void FlushPendingPeerMessages();
    std::size_t PendingPeerMessageCount() const {
        return _pendingPeerMsgs ? _pendingPeerMsgs->size() : 0;
    }

  private:
    using json = nlohmann::ordered_json;

    void OnPeerMessage(const std::string& line);
    void OnAutoElevateError(const json& m);
    void OnActionDone(const json& m);
    void OnHello(const json& m);
    void OnHostOnline(const json& m);
    void OnSendChat(const json& m);
    void OnClipboardText(const json& m);
    void OnClipboardFiles(const json& m);
    void OnReceiveClipboardFile(const json& m);
    void OnAddressBookGroups(const json& m);
    void OnAddedToAddressBook();
    void OnConnectedToHost(const json& m);
    void OnExit();
    TIceServerDictionary ReadIceServers(const json& servers);

    IRemoterdDesktopView* _Main;
    std::optional<std::vector<std::string>> _pendingPeerMsgs;
    std::size_t _pendingPeerBytes = 0;
    TIceKey _iceKey;
    Clock _now;
};

}  // namespace orvane
